/*
 * Checks the dynamic-value serialisers against hand-made readers and writers, without a real
 * format between. ValueReader presents an AnyValue as a reader tree, and CallNameWriter turns each
 * writer call into one line, so a test compares whole call sequences, nesting and order included.
 * CustomFormWriter adds custom forms to that record, and DeepArrayReader makes up trees of a
 * chosen depth. Written and ReadBack run one serialiser call each; the tests then cover kinds,
 * form lookup, refusals, appending and the nesting limit.
 */
#include "base/serialization/dynamic_value_serialization.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/serialization/object_parse_error.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

// Reads a tree held as an AnyValue. The root may claim another scalar kind (a file, or
// none) to show how such leaves are read.
class ValueReader : public IObjectReader {
public:
    // Keeps a pointer, so the value must outlive the reader. The default -2 means that the kind
    // follows from the value; other numbers are returned by ScalarType as they are.
    explicit ValueReader(const AnyValue& value, int scalar_kind = -2)
        : value_(&value), scalarKind_(scalar_kind) {}

    int Type() const override {
        switch (value_->GetType()) {
            case AnyValue::Object:
                return Object;
            case AnyValue::Array:
                return Array;
            case AnyValue::Null:
                return Null;
            default:
                return Scalar;
        }
    }
    int ScalarType() const override {
        // The override concerns this reader alone: the children made in DoIterateObject and
        // DoIterateArray get the default and report their own kinds.
        if (scalarKind_ != -2) return scalarKind_;
        switch (value_->GetType()) {
            case AnyValue::Bool:
                return Bool;
            case AnyValue::Int:
                return Integer;
            case AnyValue::Float:
                return Double;
            case AnyValue::Text:
                return String;
            default:
                return NoScalar;
        }
    }
    void Read(std::wstring& v) const override { v = value_->AsText(); }
    void Read(long& v) const override { v = value_->AsInt(); }
    void Read(unsigned long& v) const override { v = static_cast<unsigned long>(value_->AsInt()); }
    void Read(double& v) const override { v = value_->AsFloat(); }
    void Read(bool& v) const override { v = value_->AsBool(); }
    // Throws rather than doing nothing, so a serialiser that took the binary path would fail the
    // test.
    void Read(std::ostream&) const override { throw std::logic_error("not used"); }
    void Read(RpcFile&) const override { throw std::logic_error("not used"); }
    // The prefix shows in the result that the text came through ReadString and not through Read.
    void ReadString(std::wstring& v) const override { v = L"as text: " + value_->ToString(); }
    bool HasMember(const StringView&) const override { return false; }
    bool HasChildItem(unsigned long) const override { return false; }
    int ProtocolVersion() const override { return 0; }
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<ValueReader>(*value_);
    }
    void DoIterateObject(const MemberFunction& f) const override {
        // The reader made for a member is a temporary, valid until the callback returns, so a
        // callback must not keep it.
        for (const auto& [name, member] : value_->ObjectRef())
            f(StringView(name), ValueReader(member));
    }
    void DoIterateArray(const ItemFunction& f) const override {
        for (const AnyValue& item : value_->ArrayRef()) f(ValueReader(item));
    }
    void DoApplyTo(const StringView&, const ItemFunction&) const override {}
    void DoApplyTo(unsigned long, const ItemFunction&) const override {}
    std::unique_ptr<IObjectReader> DoGetMember(const StringView&) const override { return nullptr; }

private:
    const AnyValue* value_;
    int scalarKind_;
};

// Records every call as one line.
class CallNameWriter : public IObjectWriter {
public:
    std::vector<std::wstring> calls;

    // Each overload records its own prefix, so a value sent through the wrong overload, long for
    // unsigned long or text for as-is, shows up in the comparison.
    void WriteElem(long v) override { calls.push_back(L"long " + std::to_wstring(v)); }
    void WriteElem(unsigned long v) override { calls.push_back(L"ulong " + std::to_wstring(v)); }
    void WriteElem(const StringView& v) override { calls.push_back(L"text " + v.to_string()); }
    void WriteElemAsIs(const StringView& v) override { calls.push_back(L"asis " + v.to_string()); }
    void WriteElem(bool v) override { calls.push_back(v ? L"true" : L"false"); }
    void WriteElem(float, unsigned int) override { calls.push_back(L"float"); }
    void WriteElem(double v, unsigned int digits) override {
        std::wostringstream s;
        // The digit count is cast to int so that the default shows as -1 in the expected lines.
        s << L"double " << v << L" " << static_cast<int>(digits);
        calls.push_back(s.str());
    }
    void WriteElem(const RpcFile&) override { calls.push_back(L"file"); }
    void WriteNullElem() override { calls.push_back(L"null"); }
    void WriteElem(const std::istream&) override { calls.push_back(L"binary"); }
    void BeginWriteObject() override { calls.push_back(L"{"); }
    void EndWriteObject() override { calls.push_back(L"}"); }
    void BeginWriteObjectElem(const StringView& n) override {
        calls.push_back(L"<" + n.to_string());
    }
    void EndWriteObjectElem(const StringView& n) override { calls.push_back(n.to_string() + L">"); }
    void BeginWriteArray() override { calls.push_back(L"["); }
    void EndWriteArray() override { calls.push_back(L"]"); }
    int ProtocolVersion() const override { return 0; }
};

// Offers its own form of MixedArray and of AnyValue.
class CustomFormWriter : public CallNameWriter,
                         public ICustomWriter<MixedArray>,
                         public ICustomWriter<AnyValue> {
public:
    using ICustomWriter<AnyValue>::WriteObject;
    using ICustomWriter<MixedArray>::WriteObject;
    bool offerValue = false;

    // Both bases derive from ICustomWriterBase, so this object holds two of them and a plain
    // conversion would be ambiguous. The caller casts the result back to the form it asked for,
    // which works only if it gets the matching sub-object.
    ICustomWriterBase* DoTryGetCustomWriter(const TypeIndex& type) override {
        if (type == TypeIndex(typeid(MixedArray)))
            return static_cast<ICustomWriter<MixedArray>*>(this);
        if (offerValue && type == TypeIndex(typeid(AnyValue)))
            return static_cast<ICustomWriter<AnyValue>*>(this);
        return nullptr;
    }
    void WriteObject(const MixedArray& a) override {
        calls.push_back(L"custom array of " + std::to_wstring(a.Size()));
    }
    void WriteObject(const AnyValue& v) override {
        calls.push_back(L"custom value " + v.ToString());
    }
};

std::vector<std::wstring> Written(const AnyValue& value) {
    CallNameWriter writer;
    Serialization<AnyValue>::Write(writer, value);
    return writer.calls;
}

AnyValue ReadBack(const IObjectReader& reader) {
    // The earlier text makes a read that assigned nothing visible, and shows that a read replaces.
    AnyValue value(L"previous");
    Serialization<AnyValue>::Read(reader, value);
    return value;
}

TEST(DynamicValueSerializationTest, WritesEveryKind) {
    // Inserted as b, a, c but expected as a, b, c: the table hands out its entries by name. The -1
    // after 2.5 is the default digit count, and the two empty containers give a bare pair of
    // brackets.
    HashTable table;
    table.Emplace(L"b", MixedArray(1L, 2.5, L"x", true, nullptr));
    table.Emplace(L"a", HashTable());
    table.Emplace(L"c", MixedArray());
    EXPECT_EQ(Written(AnyValue(table)),
              (std::vector<std::wstring>{L"{", L"<a", L"{", L"}", L"a>", L"<b", L"[", L"long 1",
                                         L"double 2.5 -1", L"text x", L"true", L"null", L"]", L"b>",
                                         L"<c", L"[", L"]", L"c>", L"}"}));
    EXPECT_EQ(Written(AnyValue(false)), std::vector<std::wstring>{L"false"});
}

TEST(DynamicValueSerializationTest, CustomFormsComeFirst) {
    // The writer first offers a form for arrays only: the table and the number take the generic
    // path and the list goes to the custom form.
    const AnyValue value(HashTable(HashKey(L"list") = MixedArray(1L, 2L), HashKey(L"n") = 3L));
    CustomFormWriter writer;
    Serialization<AnyValue>::Write(writer, value);
    EXPECT_EQ(writer.calls, (std::vector<std::wstring>{L"{", L"<list", L"custom array of 2",
                                                       L"list>", L"<n", L"long 3", L"n>", L"}"}));
    writer.calls.clear();
    // With the value form on, each member is taken whole, and the array form is no longer asked
    // for.
    writer.offerValue = true;
    Serialization<HashTable>::Write(writer, value.ObjectRef());
    EXPECT_EQ(writer.calls,
              (std::vector<std::wstring>{L"{", L"<list", L"custom value [1,2]", L"list>", L"<n",
                                         L"custom value 3", L"n>", L"}"}));
}

TEST(DynamicValueSerializationTest, ValueWithoutKindIsNotWritten) {
    AnyValue broken(1L);
    // A null text pointer makes the assignment throw, and it leaves the value without a kind,
    // which is the state this test needs.
    EXPECT_THROW(broken = static_cast<const wchar_t*>(nullptr), std::logic_error);
    CallNameWriter writer;
    try {
        Serialization<AnyValue>::Write(writer, broken);
        FAIL();
    } catch (const AnyValueWrongTypeException& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Непредусмотренный тип значения ассоциативного массива!");
        EXPECT_EQ(e.ErrorCode(), -1);
        // The user message comes from a translation, so the test asks only that there is one.
        EXPECT_FALSE(e.ErrorUserMessage().empty());
    }
    EXPECT_TRUE(writer.calls.empty());
}

TEST(DynamicValueSerializationTest, ReadsScalarsByKind) {
    const AnyValue number(5L), fraction(0.5), text(L"t"), flag(true), null;
    EXPECT_EQ(ReadBack(ValueReader(number)).GetType(), AnyValue::Int);
    EXPECT_EQ(ReadBack(ValueReader(number)), AnyValue(5L));
    EXPECT_EQ(ReadBack(ValueReader(fraction)).GetType(), AnyValue::Float);
    EXPECT_EQ(ReadBack(ValueReader(text)), AnyValue(L"t"));
    EXPECT_EQ(ReadBack(ValueReader(flag)), AnyValue(true));
    EXPECT_EQ(ReadBack(ValueReader(null)).GetType(), AnyValue::Null);
    // A file, or a scalar of no kind, comes through ReadString as text.
    EXPECT_EQ(ReadBack(ValueReader(number, IObjectReader::File)), AnyValue(L"as text: 5"));
    EXPECT_EQ(ReadBack(ValueReader(number, IObjectReader::NoScalar)), AnyValue(L"as text: 5"));
}

TEST(DynamicValueSerializationTest, UnknownReaderKindIsRefused) {
    class OddReader : public ValueReader {
    public:
        using ValueReader::ValueReader;
        int Type() const override { return 7; }
    };
    const AnyValue value(1L);
    AnyValue target(L"kept");
    try {
        Serialization<AnyValue>::Read(OddReader(value), target);
        FAIL();
    } catch (const HashTableBadStringException& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"Непредусмотренный тип значения ассоциативного массива. Ожидается null или "
                  L"скаляр в качестве значения.");
    }
    EXPECT_EQ(target, AnyValue(L"kept"));
}

TEST(DynamicValueSerializationTest, ReadingIntoContainersAppends) {
    const AnyValue source(HashTable(HashKey(L"a") = 1L, HashKey(L"b") = 2L));
    HashTable table(HashKey(L"a") = L"old", HashKey(L"z") = 0L);
    Serialization<HashTable>::Read(ValueReader(source), table);
    // The name a is in both: the table's entry stays and the incoming 1 is dropped. The entry b is
    // new, and z is left alone.
    EXPECT_EQ(table, HashTable(HashKey(L"a") = L"old", HashKey(L"b") = 2L, HashKey(L"z") = 0L));

    const AnyValue items(MixedArray(1L, L"x"));
    MixedArray array(0L);
    Serialization<MixedArray>::Read(ValueReader(items), array);
    EXPECT_EQ(array, MixedArray(0L, 1L, L"x"));

    AnyValue value(MixedArray(9L));
    Serialization<AnyValue>::Read(ValueReader(items), value);
    EXPECT_EQ(value, items);  // a dynamic value is replaced
}

TEST(DynamicValueSerializationTest, NestedValueRoundTrip) {
    AnyValue value(HashTable(
        HashKey(L"rows") = MixedArray(HashTable(HashKey(L"y") = 1L, HashKey(L"x") = L"a"),
                                      HashTable(HashKey(L"x") = 2.5, HashKey(L"n") = nullptr)),
        HashKey(L"ok") = true));
    const AnyValue copy = ReadBack(ValueReader(value));
    EXPECT_EQ(copy, value);
    // The members were given as y, x and as rows, ok; the text has them by name, so its form does
    // not depend on insertion order.
    EXPECT_EQ(copy.ToString(),
              L"{\"ok\":true,\"rows\":[{\"x\":\"a\",\"y\":1},{\"n\":null,\"x\":2.5}]}");
}

// An array nested `depth` levels deep, made up as it is read: a tree too deep for the stack
// if the serialiser followed it without a limit.
class DeepArrayReader : public ValueReader {
public:
    // The base needs a value to point at, and it is built before this class's own members, so
    // leaf_ is static. Type and DoIterateArray are overridden, so the serialiser does not look at
    // the leaf.
    explicit DeepArrayReader(unsigned long depth) : ValueReader(leaf_), depth_(depth) {}
    int Type() const override { return depth_ == 0 ? Null : Array; }
    void DoIterateArray(const ItemFunction& f) const override { f(DeepArrayReader(depth_ - 1)); }

private:
    static inline const AnyValue leaf_;
    unsigned long depth_;
};

TEST(DynamicValueSerializationTest, NestingDeeperThanTheLimitIsRefused) {
    AnyValue value;
    // The innermost null takes no guard, so exactly kMaxValueNestingDepth arrays are the deepest
    // tree that passes.
    Serialization<AnyValue>::Read(DeepArrayReader(kMaxValueNestingDepth), value);
    unsigned levels = 0;
    // Each array has one item, so following item 0 counts the levels.
    for (const AnyValue* v = &value; v->GetType() == AnyValue::Array; v = &v->ArrayRef().GetItem(0))
        ++levels;
    EXPECT_EQ(levels, kMaxValueNestingDepth);

    // One level too many pins the limit itself; a million shows that the refusal comes before the
    // stack runs out.
    for (unsigned long depth : {kMaxValueNestingDepth + 1ul, 1000000ul}) {
        AnyValue target(L"kept");
        EXPECT_THROW(Serialization<AnyValue>::Read(DeepArrayReader(depth), target),
                     RPCObjectParseException);
        EXPECT_EQ(target, AnyValue(L"kept"));
        // The array serialiser is a separate way in with its own guard, so it is tried as well.
        MixedArray array;
        EXPECT_THROW(Serialization<MixedArray>::Read(DeepArrayReader(depth), array),
                     RPCObjectParseException);
    }
    // The count is back to zero after a refusal: a tree at the limit still reads.
    Serialization<AnyValue>::Read(DeepArrayReader(kMaxValueNestingDepth), value);
}

}  // namespace
}  // namespace ovra
