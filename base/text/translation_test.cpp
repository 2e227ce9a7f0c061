/*
 * Checks the text functions against a mocked translator and the current language against small
 * providers. A call such as rk ends in one operation of the registered translator, and
 * expectations on the mock pin which operation runs and with which arguments. The translator is
 * shared by the whole process, so the fixture clears it after each test. The language override
 * belongs to the calling thread's session, so a test that sets it must remove it again, by a scope
 * or by a reset, or the override stays for whatever runs next on that thread.
 */
#include "base/text/translation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>

#include <stdexcept>
#include <string>
#include <thread>

#include "base/http/session.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace boost {
// Lets the mocks print the translators' optional results.
inline void PrintTo(const optional<std::wstring>& value, std::ostream* os) {
    *os << (value ? ::testing::PrintToString(*value) : std::string("none"));
}
}  // namespace boost

namespace ovra {
namespace {

using ::testing::_;
using ::testing::Return;

class MockTranslator : public ITranslator {
public:
    MOCK_METHOD(std::wstring, Translate, (const StringView&, const StringView&), (const, override));
    // The two TranslateTo overloads are told apart by their number of arguments: three without a
    // count, four with one.
    MOCK_METHOD(std::wstring, TranslateTo,
                (const StringView&, const StringView&, const StringView&), (const, override));
    MOCK_METHOD(std::wstring, TranslateTo,
                (const StringView&, const StringView&, unsigned long, const StringView&),
                (const, override));
    MOCK_METHOD(boost::optional<std::wstring>, TryTranslate, (const StringView&, const StringView&),
                (const, override));
    MOCK_METHOD(std::wstring, TranslateName, (const StringView&), (const, override));
    MOCK_METHOD(std::wstring, SelectPluralInt,
                (const StringView&, unsigned long, const StringView&), (const, override));
    MOCK_METHOD(boost::optional<std::wstring>, TrySelectPluralInt,
                (const StringView&, unsigned long, const StringView&), (const, override));
    MOCK_METHOD(std::wstring, SelectPluralDouble, (const StringView&, double, const StringView&),
                (const, override));
    // A destructor cannot be mocked, so it calls this method instead, and an expectation on Die
    // marks the moment of destruction.
    MOCK_METHOD(void, Die, ());
    ~MockTranslator() override { Die(); }
};

// Expected from ErrorMessage(); ErrorUserMessage() must give a different, general text.
const wchar_t kNoTranslator[] =
    L"Модуль интернационализации для перевода не установлен, функции перевода отключены.";

class TranslationTest : public ::testing::Test {
protected:
    // Destroying the mock also verifies its expectations, so a call that never came is reported in
    // the test that expected it.
    void TearDown() override { Translation::ClearTranslator(); }

    // The returned reference is valid only until the next registration or ClearTranslator(), since
    // the registry owns the mock.
    MockTranslator& Register() {
        // NiceMock keeps calls without an expectation quiet, such as Die in tests that don't watch
        // it.
        auto translator = std::make_unique<::testing::NiceMock<MockTranslator>>();
        // Taken before the move, which leaves the pointer null.
        MockTranslator& ref = *translator;
        Translation::RegisterTranslator(std::move(translator));
        return ref;
    }
};

TEST_F(TranslationTest, WithoutTranslatorLenientFormsPassTextsThrough) {
    EXPECT_FALSE(Translation::HasRegisteredTranslator());
    EXPECT_EQ(rk(L"Файл"), L"Файл");
    EXPECT_EQ(rk(std::wstring(L"Файл"), L"контекст"), L"Файл");
    // With no translator there is no plural selection, so the count has no effect on the result.
    EXPECT_EQ(rk(L"файлов", -3), L"файлов");
    EXPECT_EQ(rk(L"литра", 2.5), L"литра");
    EXPECT_FALSE(try_rk(L"Файл"));
    EXPECT_FALSE(try_rk(L"Файл", L"к", 2L));
    EXPECT_EQ(try_rk2(L"Файл"), L"Файл");
    EXPECT_EQ(try_rk2(L"Файл", L"к", 2L), L"Файл");
    EXPECT_EQ(try_rk_to(L"Файл", L"en-US"), L"Файл");
    EXPECT_EQ(try_rk_to(L"Файл", L"к", 5L, L"en-US"), L"Файл");
}

TEST_F(TranslationTest, WithoutTranslatorStrictFormsRaiseTheInternalError) {
    ::testing::internal::CaptureStderr();
    // A plain try block instead of EXPECT_THROW, because the code and both messages of the
    // exception are examined.
    try {
        Translation::Translate(L"Файл", L"");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(), kNoTranslator);
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
    }
    EXPECT_THROW(Translation::GetRegisteredTranslator(), Exception);
    // Unlike Translate, TryTranslate has no shortcut for an empty text, so it needs a translator
    // even here.
    EXPECT_THROW(Translation::TryTranslate(L"", L""), Exception);
    EXPECT_THROW(Translation::TranslateTo(L"a", L"", 1, L"en"), Exception);
    ::testing::internal::GetCapturedStderr();
    // Empty texts are answered without looking for a translator.
    EXPECT_EQ(Translation::Translate(L"", L""), L"");
    EXPECT_EQ(Translation::SelectPluralInt(L"", 2, L""), L"");
    EXPECT_EQ(Translation::SelectPluralDouble(L"", 2.0, L""), L"");
    // The fallback "none" separates the two outcomes: an optional holding an empty text gives "",
    // an empty optional would give "none".
    EXPECT_EQ(Translation::TrySelectPluralInt(L"", 2, L"").value_or(L"none"), L"");
}

TEST_F(TranslationTest, FormsCallTheirTranslatorOperation) {
    MockTranslator& t = Register();
    EXPECT_CALL(t, Translate(StringView(L"Файл"), StringView(L""))).WillOnce(Return(L"File"));
    EXPECT_CALL(t, Translate(StringView(L"Файл"), StringView(L"меню")))
        .WillOnce(Return(L"Menu file"));
    EXPECT_EQ(rk(L"Файл"), L"File");
    EXPECT_EQ(rk(L"Файл", L"меню"), L"Menu file");

    // Signed counts arrive as their absolute value; fractional quantities keep their sign.
    EXPECT_CALL(t, SelectPluralInt(_, 3ul, StringView(L""))).WillOnce(Return(L"three"));
    EXPECT_CALL(t, SelectPluralInt(_, 7ul, StringView(L"к"))).WillOnce(Return(L"seven"));
    EXPECT_CALL(t, SelectPluralDouble(_, 2.5, _)).WillOnce(Return(L"2.5"));
    EXPECT_CALL(t, SelectPluralDouble(_, -2.5, _)).WillOnce(Return(L"-2.5"));
    // 0.5 is exact in both float and double, so the widened 0.5f equals it; a value like 0.1f
    // would not match 0.1.
    EXPECT_CALL(t, SelectPluralDouble(_, 0.5, _)).WillOnce(Return(L"0.5f"));
    // PluralCount turns -3 into 0ul - static_cast<unsigned long>(-3), which wraps round to 3.
    EXPECT_EQ(rk(L"файлов", -3), L"three");
    EXPECT_EQ(rk(L"файлов", L"к", static_cast<unsigned short>(7)), L"seven");
    EXPECT_EQ(rk(L"литра", 2.5), L"2.5");
    EXPECT_EQ(rk(L"литра", -2.5), L"-2.5");
    EXPECT_EQ(rk(L"литра", 0.5f), L"0.5f");

    EXPECT_CALL(t, TranslateTo(StringView(L"Файл"), StringView(L""), StringView(L"en-US")))
        .WillOnce(Return(L"File"));
    EXPECT_CALL(t, TranslateTo(_, _, 4ul, StringView(L"de"))).WillOnce(Return(L"Dateien"));
    EXPECT_EQ(try_rk_to(L"Файл", L"en-US"), L"File");
    EXPECT_EQ(try_rk_to(L"файлов", L"", -4L, L"de"), L"Dateien");
}

TEST_F(TranslationTest, EmptyTextsAndMissingTranslations) {
    MockTranslator& t = Register();
    // The zero must be stated: a NiceMock would let an unexpected Translate call pass unnoticed.
    EXPECT_CALL(t, Translate(_, _)).Times(0);
    EXPECT_EQ(rk(L""), L"");
    // try_rk hands even an empty text to the translator.
    EXPECT_CALL(t, TryTranslate(StringView(L""), _)).WillOnce(Return(boost::none));
    EXPECT_FALSE(try_rk(L""));
    // try_rk2 falls back to the text when there is no translation.
    EXPECT_CALL(t, TryTranslate(StringView(L"Файл"), _)).WillRepeatedly(Return(boost::none));
    EXPECT_EQ(try_rk2(L"Файл"), L"Файл");
    EXPECT_CALL(t, TrySelectPluralInt(_, 2ul, _)).WillOnce(Return(boost::none));
    // The fallback is the source text as given, with no plural form chosen for it.
    EXPECT_EQ(try_rk2(L"файла", L"", -2L), L"файла");
    // The call above has used up the single TrySelectPluralInt expectation, so asking the
    // translator again with 2 would fail the test. The empty text is answered before that.
    EXPECT_EQ(try_rk(L"", L"", 2L).value_or(L"none"), L"");
}

TEST_F(TranslationTest, RegisteringAnotherTranslatorDestroysTheFirst) {
    Translation::ClearTranslator();  // nothing registered: nothing happens
    bool first_destroyed = false;
    bool second_destroyed = false;
    MockTranslator& first = Register();
    EXPECT_CALL(first, Die()).WillOnce([&] { first_destroyed = true; });
    // Registration destroys the first mock, so the reference first dangles from here on.
    MockTranslator& second = Register();
    EXPECT_CALL(second, Die()).WillOnce([&] { second_destroyed = true; });
    EXPECT_TRUE(first_destroyed);
    EXPECT_EQ(&Translation::GetRegisteredTranslator(), &second);
    // Must happen here and not just in TearDown: the action on Die writes to a local variable of
    // this body, which is gone by then.
    Translation::ClearTranslator();
    EXPECT_TRUE(second_destroyed);
    EXPECT_FALSE(Translation::HasRegisteredTranslator());
}

// A translator that answers in the language of the current call.
class LanguageTranslator : public ::testing::NiceMock<MockTranslator> {
public:
    LanguageTranslator() {
        // ON_CALL sets behaviour without expecting calls, so rk may be called as often as needed.
        ON_CALL(*this, Translate(_, _))
            .WillByDefault([](const StringView& text, const StringView&) {
                // The language is asked for during each call, on the thread that translates, and
                // not remembered.
                return CurrentLanguageIsoCode() == L"en-US" ? L"File" : text.to_string();
            });
    }
};

TEST_F(TranslationTest, TranslatorFollowsTheSessionLanguage) {
    Translation::RegisterTranslator(std::make_unique<LanguageTranslator>());
    EXPECT_EQ(rk(L"Файл"), L"Файл");
    ScopeLanguageContext english(L"en-US");
    EXPECT_EQ(rk(L"Файл"), L"File");
    std::wstring other_thread;
    // The new thread has a session of its own without the override, so it gets the default
    // language and the Russian text. Joining at once makes other_thread ready to read.
    std::thread([&] { other_thread = rk(L"Файл"); }).join();
    EXPECT_EQ(other_thread, L"Файл");
}

TEST(LanguageContext, SessionOverrideOnThisThreadOnly) {
    EXPECT_EQ(CurrentLanguageIsoCode(), L"ru-RU");
    SetLanguageContext(L"en-US");
    EXPECT_EQ(CurrentLanguageIsoCode(), L"en-US");
    // Session::Get returns a pointer to characters, so the contents are compared and not the
    // addresses.
    EXPECT_STREQ(Session::Get(L"OVERRIDE_LANGUAGE"), L"en-US");
    std::wstring other;
    std::thread([&] { other = CurrentLanguageIsoCode(); }).join();
    EXPECT_EQ(other, L"ru-RU");
    ResetLanguageContext();
    EXPECT_EQ(CurrentLanguageIsoCode(), L"ru-RU");
}

TEST(LanguageContext, NestedScopesRestoreTheOuterOverride) {
    {
        ScopeLanguageContext outer(L"en-US");
        {
            ScopeLanguageContext inner(std::wstring(L"de-DE"));
            EXPECT_EQ(CurrentLanguageIsoCode(), L"de-DE");
        }
        EXPECT_EQ(CurrentLanguageIsoCode(), L"en-US");
    }
    // The outer scope found no override, so its end removes the value; an empty string left behind
    // would not be null.
    EXPECT_EQ(Session::Get(L"OVERRIDE_LANGUAGE"), nullptr);
    EXPECT_EQ(CurrentLanguageIsoCode(), L"ru-RU");
}

class LoopingProvider : public IAppLanguageProvider {
public:
    mutable std::wstring inner;

protected:
    std::wstring DoCurrentLanguageIsoCode() const override {
        // The qualifier is needed: the bare name would mean the member inherited from
        // IAppLanguageProvider, not the free function.
        inner = ovra::CurrentLanguageIsoCode();
        // Differs from the default, so the outer answer can be told from the one the nested call
        // gets.
        return L"kk-KZ";
    }
};

class ThrowingProvider : public IAppLanguageProvider {
public:
    mutable int calls = 0;

protected:
    std::wstring DoCurrentLanguageIsoCode() const override {
        // Only the first call fails; the counter is mutable because this method is const.
        if (++calls == 1) throw std::runtime_error("provider failed");
        return L"uk-UA";
    }
};

TEST(LanguageContext, ProviderThatAsksForTheLanguageGetsTheDefault) {
    Factory::TemplateItem<IAppLanguageProvider, LoopingProvider> item(GetLanguageProviderFactory());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CurrentLanguageIsoCode(), L"kk-KZ");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(item.Implementation().inner, L"ru-RU");
    EXPECT_NE(log.find("ERROR\tОбнаружено зацикливание внутри провайдера языка, выбран язык по "
                       "умолчанию ru-RU"),
              std::string::npos);
    // The override still wins over the provider.
    ScopeLanguageContext english(L"en-US");
    EXPECT_EQ(CurrentLanguageIsoCode(), L"en-US");
}

TEST(LanguageContext, ProviderFailureLeavesTheThreadAbleToAskAgain) {
    Factory::TemplateItem<IAppLanguageProvider, ThrowingProvider> item(
        GetLanguageProviderFactory());
    EXPECT_THROW(CurrentLanguageIsoCode(), std::runtime_error);
    // If the failed call had left the thread counted as still answering, this one would be taken
    // for a loop and give ru-RU.
    EXPECT_EQ(CurrentLanguageIsoCode(), L"uk-UA");
    EXPECT_EQ(item.Implementation().calls, 2);
}

}  // namespace
}  // namespace ovra
