/*
 * Tests how the parameter casts find a typed address, in which order parameters are restored and
 * which texts the errors carry. Stub converters, factories and parameters append a word to one
 * file-wide journal at each step, so a test checks control flow by comparing lists of strings. The
 * registry entries are made once for the suite, while the journal is emptied before each test and
 * again inside tests wherever the setup steps would get in the way.
 */
#include "base/funclist/param_casts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "base/funclist/dynamic_converter_registry.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/handler_param.h"
#include "base/funclist/native_parameters_serializer.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

using namespace detail;
using funclist_test::RecordingWriter;
using funclist_test::ValueParam;

// Shared by the stubs and the tests, because the registry owns the factories and the tests keep no
// pointer to them.
std::vector<std::wstring> journal;

// Records its restores, and (as a converter) its write-backs and requests.
class JournalConverter : public AbstractDynamicConverter {
public:
    // `gives` fixes the answer of TryConvert: true hands out the address of value_, false hands
    // out null.
    explicit JournalConverter(bool gives) : gives_(gives) {}
    void WriteBack(IParam&) override { journal.push_back(L"write-back"); }
    // The request is recorded before the answer, so a refusal leaves a trace too and can be told
    // from a converter that was never asked. The returned address points into this object, so the
    // converter must live as long as the value is used.
    void* TryConvert(IParam&, bool forWriting) override {
        journal.push_back(forWriting ? L"convert-for-writing" : L"convert-for-reading");
        return gives_ ? &value_ : nullptr;
    }

private:
    bool gives_;
    std::wstring value_ = L"converted";
};

// Builds a new converter at each request and records that first, so "factory" in the journal
// proves that the search went past the parameter and reached the registry.
class JournalFactory : public DynamicConverterFactory {
public:
    explicit JournalFactory(bool gives) : gives_(gives) {}
    std::unique_ptr<AbstractDynamicConverter> CreateConverter(IParam&) const override {
        journal.push_back(L"factory");
        return std::make_unique<JournalConverter>(gives_);
    }

private:
    bool gives_;
};

// Puts its own name in the journal when restored, which makes the order among several parameters
// visible.
class JournalParam : public ValueParam<long> {
public:
    explicit JournalParam(std::wstring name) : name_(std::move(name)) {}
    void DoRestore() override { journal.push_back(name_); }

private:
    std::wstring name_;
};

// Target types with registry entries of this test program only.
struct Converted {};
// Has a factory whose converter refuses: the registry is asked, yet the result is still null.
struct NotConverted {};
// Gets no factory in SetUpTestSuite, so the search ends before a converter is made.
struct Unserved {};

class ParamCasts : public ::testing::Test {
protected:
    // Runs once for the suite, since Instance() hands out a registry that outlives the single
    // test. The entry for long is there to show that it stays unused when the parameter gives a
    // long itself.
    static void SetUpTestSuite() {
        auto& registry = DynamicConverterRegistry::Instance();
        registry.RegisterConverter(typeid(Converted), std::make_unique<JournalFactory>(true));
        registry.RegisterConverter(typeid(NotConverted), std::make_unique<JournalFactory>(false));
        registry.RegisterConverter(typeid(long), std::make_unique<JournalFactory>(true));
    }
    void SetUp() override { journal.clear(); }
};

TEST_F(ParamCasts, OwnValuesComeFirstThenTheRegistry) {
    ValueParam<long> param(5);
    EXPECT_EQ(*static_cast<long*>(TryCastWithConverter(typeid(long), param, false)), 5);
    EXPECT_TRUE(journal.empty());  // a long factory exists but is never asked

    // The parameter holds a long and cannot give Converted, so the registry answers. The cast goes
    // to std::wstring and not to Converted because void* carries no type: it has to match value_,
    // whose address JournalConverter returns.
    EXPECT_EQ(*static_cast<std::wstring*>(TryCastWithConverter(typeid(Converted), param, true)),
              L"converted");
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"factory", L"convert-for-writing"}));
    journal.clear();
    // A converter's null is passed on as the result. The journal shows that the factory and the
    // converter were both asked, this time for reading.
    EXPECT_EQ(TryCastWithConverter(typeid(NotConverted), param, false), nullptr);
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"factory", L"convert-for-reading"}));
    EXPECT_EQ(TryCastWithConverter(typeid(Unserved), param, false), nullptr);
}

// Each row holds a call that must throw, its full message and, in `flag`, the journal entry
// expected last; a null flag leaves the journal unchecked.
TEST_F(ParamCasts, ThrowingVariantsNameWhatWasAsked) {
    ValueParam<long> param;
    const std::wstring type = NativeTypeName(typeid(Unserved));
    struct Case {
        std::function<void()> call;
        std::wstring message;
        const wchar_t* flag;
    };
    // Both types that lead to failure appear here: Unserved, without a factory, and NotConverted,
    // whose converter refuses. The two flagged rows also pin the access mode: results are
    // requested for writing, parameters for reading. The parameter number in the text is the
    // zero-based index as passed, so index 0 gives "номер 0".
    const Case cases[] = {
        {[&] { CastWithConverterOrThrowError(typeid(Unserved), param, L"Obj.M"); },
         L"Задан неверный тип одного из параметров при вызове метода \"Obj.M\"! Требуемый тип \"" +
             type + L"\"",
         nullptr},
        {[&] { ExtractParameterOrThrowParameterTypeError(param, 0, typeid(Unserved)); },
         L"Задан неверный тип параметра номер 0! Требуемый тип \"" + type + L"\"", nullptr},
        {[&] { ExtractResultOrThrowResultTypeError(param, L"Obj.M", typeid(Unserved)); },
         L"Задан неверный тип параметра возврата при вызове метода \"Obj.M\"! Требуемый тип \"" +
             type + L"\"",
         nullptr},
        {[&] { ExtractResultOrThrowResultTypeError(param, L"Obj.M", typeid(NotConverted)); },
         L"Задан неверный тип параметра возврата при вызове метода \"Obj.M\"! Требуемый тип \"" +
             NativeTypeName(typeid(NotConverted)) + L"\"",
         L"convert-for-writing"},
        {[&] { ExtractParameterOrThrowParameterTypeError(param, 3, typeid(NotConverted)); },
         L"Задан неверный тип параметра номер 3! Требуемый тип \"" +
             NativeTypeName(typeid(NotConverted)) + L"\"",
         L"convert-for-reading"},
        {[] { AssertNumberOfArguments(L"Obj.M", 2, 3); },
         L"При вызове метода \"Obj.M\" передано неверное количество параметров! Требуемое "
         L"количество: 2, фактически передано: 3. Возможно, была выбрана неправильная перегрузка "
         L"метода бизнес-логики.",
         nullptr},
        {[] { ThrowNotNullableError(typeid(int)); },
         L"Невозможно привести нулевое значение к типу \"" + NativeTypeName(typeid(int)) + L"\"!",
         nullptr},
        {[] { ThrowUnableToSetNullError(typeid(int), typeid(long)); },
         L"Невозможно привести данные к типу \"" + NativeTypeName(typeid(int)) + L"\" из типа \"" +
             NativeTypeName(typeid(long)) + L"\" так как данные не инициализированы",
         nullptr},
        {[] { ThrowUnableToSerializeNullError(typeid(int), typeid(long)); },
         L"Невозможно десериализовать данные типа \"" + NativeTypeName(typeid(int)) +
             L"\" из типа \"" + NativeTypeName(typeid(long)) +
             L"\" так как данные не инициализированы",
         nullptr},
    };
    for (const Case& c : cases) {
        // Without this, an entry from an earlier row could satisfy the flag check of a later one.
        journal.clear();
        try {
            c.call();
            // Reached only when the call returns normally. An exception of another type passes the
            // handler below and ends the test as a failure.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), c.message);
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        }
        // back() needs a non-empty journal, so a flag belongs only on rows that reach a converter.
        if (c.flag) {
            EXPECT_EQ(journal.back(), c.flag);
        }
    }
    // The counterpart of the 2 against 3 row: equal counts must return without an exception.
    AssertNumberOfArguments(L"Obj.M", 2, 2);
}

TEST_F(ParamCasts, RestoreWritesConvertersBackBeforeTheParameterAndTheResultLast) {
    JournalParam first(L"first"), second(L"second"), result(L"result");
    // Gives `second` a converter whose write-back is due at restore time. The entries of this
    // request are then cleared, leaving only those of RestoreAll.
    ASSERT_NE(TryCastWithConverter(typeid(Converted), second, false), nullptr);
    journal.clear();
    IParam* params[] = {&first, &second};
    RestoreAll(ArrayView<IParam*>(params, 2), &result);
    // `first` has no converter and records just its name. For `second` the write-back precedes its
    // own restore, so the parameter already has the converted value when it restores itself.
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"first", L"write-back", L"second", L"result"}));
    journal.clear();
    // An empty parameter list still restores the result.
    RestoreAll({}, &result);
    EXPECT_EQ(journal, std::vector<std::wstring>{L"result"});
}

// Empty overrides make the interface instantiable; the test needs only the object's address.
class NullConsumer : public IDataConsumer {
public:
    void OnProgress(uint64_t, uint64_t) override {}
    void OnRestart() override {}
    void OnBegin(const HttpHeaders&, const void*, const StringView&) override {}
    void OnEnd() override {}
    void OnData(const char*, uint64_t) override {}
    void OnFileChunk(const FileChunk&) override {}
    void OnFail() override {}
};

TEST_F(ParamCasts, AHandlerParamOffersOnlyItsConsumer) {
    NullConsumer consumer;
    HandlerParam param(consumer);
    // The address must be that of the IDataConsumer part of the object, because a caller casts the
    // void* back to exactly that type.
    EXPECT_EQ(param.TryCastTo(typeid(IDataConsumer)), static_cast<IDataConsumer*>(&consumer));
    EXPECT_TRUE(param.CanBeCastedTo(typeid(IDataConsumer)));
    // The match is on the interface type alone: the consumer's concrete class is refused although
    // the object is one.
    EXPECT_FALSE(param.CanBeCastedTo(typeid(NullConsumer)));
    EXPECT_EQ(param.TryCastTo(typeid(long)), nullptr);
    EXPECT_EQ(param.Type(), ftPOINTER);
    // Not offered by the parameter: the registry is asked.
    EXPECT_NE(CastWithConverterOrThrowError(typeid(Converted), param, L"M"), nullptr);
    EXPECT_EQ(journal.front(), L"factory");
    RecordingWriter writer;
    // The writer must stay untouched, as a handler has no value to write.
    param.WriteValue(writer, nullptr);
    EXPECT_TRUE(writer.items.empty());
}

// Supplies a fixed result of 42 and no parameters. Result() returns the address of a member, so
// the pointer is valid only while the serializer lives.
class ResultSerializer : public AbstractNativeParametersSerializer {
public:
    using AbstractNativeParametersSerializer::AbstractNativeParametersSerializer;
    IParam* Result() override { return &result; }
    ArrayView<IParam*> Parameters(const IObjectReader&) override { return {}; }
    ValueParam<long> result{42};
};

TEST_F(ParamCasts, NativeSerializersWriteTheResultParameter) {
    funclist_test::TestResponseHandler handler;
    ResultSerializer serializer(&handler);
    serializer.SerializeResult();
    // The value 42 arrives between the opening and closing items, which shows that the result
    // parameter itself was written to the handler's output.
    EXPECT_EQ(handler.out.writer.items, (std::vector<std::wstring>{L"<", L"42", L">"}));
}

}  // namespace
}  // namespace ovra
