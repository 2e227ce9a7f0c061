/*
 * Checks character classes, case mapping, comparison and thread-locale switching against tables of
 * expected values and small scenarios. The narrow cases pin down that bytes above 127 have no
 * class and no case, while the wide cases expect full Cyrillic support. The LocaleChanger tests
 * compare raw locale handles before, inside and after a scope, and use wcsicmp on я and Я as a
 * probe for which locale is active. They need the process to start under the C locale and the
 * machine to provide "ru_RU.utf8".
 */
#include "base/text/char_class.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwctype>
#include <locale>
#include <string>

#include "base/log/test_log_lines.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

TEST(CharClassTest, NarrowClasses) {
    struct Case {
        char c;
        bool space, digit, alpha, upper;
    };
    // The bytes above 127 are pieces of UTF-8 sequences: D0 AF is Я, and A0 on its own must not
    // count as a no-break space.
    const Case cases[] = {
        {'7', false, true, false, false},     {'a', false, false, true, false},
        {'Q', false, false, true, true},      {'\t', true, false, false, false},
        {' ', true, false, false, false},     {'\n', true, false, false, false},
        {'_', false, false, false, false},    {'\xD0', false, false, false, false},
        {'\xAF', false, false, false, false}, {'\xA0', false, false, false, false},
    };
    for (const auto& c : cases) {
        // Printed as an unsigned number, so a failure on byte 0xD0 shows 208 and not a raw,
        // unreadable byte.
        const int code = static_cast<unsigned char>(c.c);
        EXPECT_EQ(is_space(c.c), c.space) << code;
        EXPECT_EQ(is_digit(c.c), c.digit) << code;
        EXPECT_EQ(is_alpha(c.c), c.alpha) << code;
        EXPECT_EQ(is_upper(c.c), c.upper) << code;
    }
}

TEST(CharClassTest, WideClasses) {
    struct Case {
        wchar_t c;
        bool digit, alpha, upper;
    };
    // Ё is U+0401, outside the contiguous block U+0410 to U+044F, so a simple range test would
    // miss it.
    const Case cases[] = {
        {L'7', true, false, false},  {L'a', false, true, false}, {L'Я', false, true, true},
        {L'я', false, true, false},  {L'Ё', false, true, true},  {L'ф', false, true, false},
        {L'-', false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_digit(c.c), c.digit) << int(c.c);
        EXPECT_EQ(is_alpha(c.c), c.alpha) << int(c.c);
        EXPECT_EQ(is_upper(c.c), c.upper) << int(c.c);
    }
    // U+0663 is the Arabic-Indic digit three.
    EXPECT_FALSE(is_digit(L'\u0663'));  // digits are ASCII only
    EXPECT_TRUE(is_space(L'\t'));
    EXPECT_FALSE(is_space(L'x'));
}

TEST(CharClassTest, CyrillicCaseMappingIsWideOnly) {
    struct Case {
        wchar_t lower, upper;
    };
    // ß maps to itself: its usual capital form is two letters, which a one-character mapping
    // cannot return.
    const Case cases[] = {{L'я', L'Я'}, {L'ё', L'Ё'}, {L'а', L'А'}, {L'ж', L'Ж'},
                          {L'z', L'Z'}, {L'1', L'1'}, {L'ß', L'ß'}};
    for (const auto& c : cases) {
        EXPECT_EQ(to_upper(c.lower), c.upper) << int(c.lower);
        EXPECT_EQ(to_lower(c.upper), c.lower == L'ß' ? L'ß' : c.lower) << int(c.upper);
    }
    // The UTF-8 bytes of Я (D0 AF) and я (D1 8F) are no characters on their own.
    for (const char byte : {'\xD0', '\xAF', '\xD1', '\x8F'}) {
        EXPECT_EQ(to_upper(byte), byte);
        EXPECT_EQ(to_lower(byte), byte);
        EXPECT_FALSE(is_alpha(byte));
    }
    EXPECT_EQ(to_upper('a'), 'A');
    EXPECT_EQ(to_lower('A'), 'a');
    // The two bytes of я followed by z. With n = 3 all of them go through the mapping, and only z
    // may change.
    char ya[] = "\xD1\x8Fz";
    to_upper(ya, 3);
    EXPECT_STREQ(ya, "\xD1\x8FZ");
}

// Every ASCII character maps as the C library maps it: letters only, both ways.
TEST(CharClassTest, AsciiCaseMappingMatchesTheCLibrary) {
    // The reference functions use the thread's locale while to_upper and to_lower do not, so this
    // also shows that the two agree on ASCII.
    for (wchar_t c = 0; c < 0x80; ++c) {
        EXPECT_EQ(to_upper(c), static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))))
            << int(c);
        EXPECT_EQ(to_lower(c), static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))))
            << int(c);
    }
    // -1 equals WEOF once cast to wint_t. It lies outside the ASCII shortcut and must come back
    // unchanged from the C library.
    EXPECT_EQ(to_lower(static_cast<wchar_t>(-1)), static_cast<wchar_t>(-1));
    // 0x80 is the first value past the shortcut, a control character without case.
    EXPECT_EQ(to_upper(static_cast<wchar_t>(0x80)), static_cast<wchar_t>(0x80));
}

TEST(CharClassTest, ArrayMapping) {
    wchar_t s[] = L"Ёлка-1";
    to_upper(s, 0);
    EXPECT_STREQ(s, L"Ёлка-1");
    to_upper(s, ULONG_MAX);  // a negative count as a signed number: nothing happens
    EXPECT_STREQ(s, L"Ёлка-1");
    // Three characters cover Ё, л and к; the fourth, а, must stay small.
    to_upper(s, 3);
    EXPECT_STREQ(s, L"ЁЛКа-1");
    // Six is the whole text, so the hyphen and the digit pass through the mapping as well and stay
    // the same.
    to_lower(s, 6);
    EXPECT_STREQ(s, L"ёлка-1");

    wchar_t dst[8];
    // The filler makes a write past the requested count visible.
    std::wmemset(dst, L'#', 8);
    to_upper(dst, L"ёжz", 3);
    // Four characters are read although three were written; the fourth must still be the filler.
    EXPECT_EQ(std::wstring(dst, 4), L"ЁЖZ#");  // no terminator is added
    to_lower(dst, dst, 2);                     // in place through the copying form
    EXPECT_EQ(std::wstring(dst, 4), L"ёжZ#");

    char bytes[6] = "MiXeD";
    char out[6] = "#####";
    // Only three of the five filler bytes are replaced, and the terminator of the array keeps the
    // result a valid C string.
    to_lower(out, bytes, 3);
    EXPECT_STREQ(out, "mix##");
    to_upper(bytes, 5);
    EXPECT_STREQ(bytes, "MIXED");
    to_lower(bytes, 0);
    EXPECT_STREQ(bytes, "MIXED");
}

TEST(CharClassTest, CaseInsensitiveComparison) {
    EXPECT_EQ(icompare(L"Ёлка", L"ёЛКА"), 0);
    // The first two letters are equal apart from case, so в against Г decides, and в comes first.
    EXPECT_LT(icompare(L"абв", L"АБГ"), 0);
    EXPECT_GT(icompare("b", "A"), 0);
    EXPECT_EQ(icompare("HeLLo", "hello"), 0);
    // Stops before X and y; the next check takes one character more and must see the difference.
    EXPECT_EQ(icompare("abcX", "ABCy", 3), 0);
    EXPECT_NE(icompare(L"abcX", L"ABCy", 4), 0);
    // The first bytes, D0 and D1, already differ, and neither has a case mapping that could make
    // them equal.
    EXPECT_NE(icompare("\xD0\xAF", "\xD1\x8F"), 0);  // narrow: Я and я differ
}

TEST(CharClassTest, BoundedCompare) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        unsigned long len_a, len_b;
        int expected;
    };
    // Covers each way to a result: a differing character, equal text of unequal length, an empty
    // side, and characters beyond the given lengths.
    const Case cases[] = {
        {L"abc", L"ABCD", 3, 4, -1}, {L"abcd", L"ABC", 4, 3, 1},
        {L"abc", L"ABC", 3, 3, 0},   {L"abd", L"ABC", 3, 3, 1},
        {L"abc", L"ABD", 3, 3, -1},  {L"abcX", L"ABCY", 3, 3, 0},  // only the given lengths count
        {L"", L"", 0, 0, 0},         {L"", L"a", 0, 1, -1},
        {L"a", L"", 1, 0, 1},        {L"Ёлка", L"ЁЛКАМИ", 4, 6, -1},
        {L"я", L"Я", 1, 1, 0},       {L"z", L"A", 1, 1, 1},  // the C result's sign, reduced to 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(icompare(c.a, c.b, c.len_a, c.len_b), c.expected) << c.a << " / " << c.b;
        std::string a, b;
        bool ascii = true;
        // Every character is appended, ASCII or not; the flag records whether the narrow copy can
        // be used.
        for (const wchar_t* p = c.a; *p; ++p) ascii &= *p < 128, a += static_cast<char>(*p);
        for (const wchar_t* p = c.b; *p; ++p) ascii &= *p < 128, b += static_cast<char>(*p);
        // The same lengths fit the byte text only when each character is one byte. Rows with
        // Cyrillic letters are therefore checked in wide form alone.
        if (ascii) {
            EXPECT_EQ(icompare(a.c_str(), b.c_str(), c.len_a, c.len_b), c.expected) << a;
        }
    }
}

// The thread's C locale handle now.
locale_t ThreadLocale() { return ::uselocale(nullptr); }

TEST(LocaleChangerTest, ScopesChangeTheThreadLocaleAndRestoreIt) {
    const locale_t original = ThreadLocale();
    // An ASSERT, because the later checks mean nothing if я and Я already compare equal at the
    // start.
    ASSERT_NE(wcsicmp(L"я", L"Я"), 0) << "the tests run under the C locale";
    // U+3000, the ideographic space, is a second probe: it is a space under the Russian locale and
    // not under "C".
    EXPECT_FALSE(is_space(L'\u3000'));
    {
        LocaleChanger russian("ru_RU.utf8");
        EXPECT_NE(ThreadLocale(), original);
        EXPECT_EQ(wcsicmp(L"я", L"Я"), 0);
        EXPECT_EQ(wcsnicmp(L"яx", L"Яy", 1), 0);
        EXPECT_TRUE(is_space(L'\u3000'));
        // Kept so that the end of the inner scope can be checked to return to this very handle and
        // not to the original one.
        const locale_t outer = ThreadLocale();
        {
            LocaleChanger c("C");
            EXPECT_NE(wcsicmp(L"я", L"Я"), 0);
            EXPECT_FALSE(is_space(L'\u3000'));
            // ASCII letters still fold under "C"; only the Cyrillic comparison is lost.
            EXPECT_EQ(stricmp("abc", "ABC"), 0);
            EXPECT_EQ(strnicmp("abX", "ABy", 2), 0);
            // The library's own character functions keep the Russian locale.
            EXPECT_EQ(to_upper(L'я'), L'Я');
            EXPECT_EQ(icompare(L"Ёлка", L"ёЛКА"), 0);
        }
        EXPECT_EQ(ThreadLocale(), outer);
        EXPECT_EQ(wcsicmp(L"я", L"Я"), 0);
    }
    EXPECT_EQ(ThreadLocale(), original);
    EXPECT_NE(wcsicmp(L"я", L"Я"), 0);
}

TEST(LocaleChangerTest, SecondChangeStillRestoresTheOriginal) {
    const locale_t original = ThreadLocale();
    {
        LocaleChanger changer("ru_RU.utf8");
        // The second and third calls replace a locale the object itself installed. The one saved
        // by the constructor must survive both.
        changer.Change("C");
        EXPECT_NE(wcsicmp(L"я", L"Я"), 0);
        changer.Change("ru_RU.utf8");
        EXPECT_EQ(wcsicmp(L"я", L"Я"), 0);
    }
    EXPECT_EQ(ThreadLocale(), original);
}

TEST(LocaleChangerTest, FromAStdLocale) {
    const locale_t original = ThreadLocale();
    {
        // The temporary std::locale is gone after this statement. The changer still works because
        // it loaded a locale of its own by name.
        LocaleChanger changer(std::locale("ru_RU.utf8"));
        EXPECT_EQ(wcsicmp(L"я", L"Я"), 0);
    }
    EXPECT_EQ(ThreadLocale(), original);
}

// Expects the locale error: an internal error, logged, with the thread locale untouched.
// errno holds an unrelated error beforehand, which must not appear in the message: the
// C library does not set errno again when a name it already failed to load is asked for.
template <class Make>
void ExpectLocaleError(Make make) {
    // Taken before the attempts, so the last check can tell whether a failed change left its mark
    // on the thread.
    const locale_t before = ThreadLocale();
    ::testing::internal::CaptureStderr();
    // Two rounds, since the second request for the same name is the one where errno would stay
    // stale.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Its message text is "Permission denied", which is what the search below looks for.
        errno = EACCES;
        try {
            make();
            // ADD_FAILURE does not leave the function, so the remaining checks still run.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            EXPECT_EQ(e.ErrorMessage().rfind(L"newlocale failed: ", 0), 0u) << e.what();
            EXPECT_EQ(e.ErrorMessage().find(L"Permission denied"), std::wstring::npos) << e.what();
            // The user sees the general message; the cause stays in ErrorMessage and the log.
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        }
    }
    // The capture spans both attempts, and the check below looks at how the text begins.
    const std::string log = log::testing::TypeAndMessage(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(log.rfind("ERROR\tnewlocale failed: ", 0), 0u) << log;
    EXPECT_EQ(ThreadLocale(), before);
}

TEST(LocaleChangerTest, UnknownNamesRaiseTheInternalError) {
    ExpectLocaleError([] { LocaleChanger changer("xx_NO.such-locale"); });
    // A combined locale is named "*", which is no locale name.
    const std::locale combined(std::locale::classic(), new std::numpunct<char>());
    // Confirms the premise: the changer receives just this name, so a loadable one would not lead
    // to the error.
    ASSERT_EQ(combined.name(), "*");
    ExpectLocaleError([&] { LocaleChanger changer(combined); });
    // A failed second change keeps the first one in force.
    LocaleChanger changer("ru_RU.utf8");
    // This time the object already owns a locale, so the failure must neither free nor replace it.
    ExpectLocaleError([&] { changer.Change("xx_NO.such-locale"); });
    EXPECT_EQ(wcsicmp(L"я", L"Я"), 0);
}

TEST(RussianLocaleTest, OneObjectThatMapsCyrillic) {
    const std::locale& l = RussianLocale();
    // Compares addresses, not values: repeated calls and DefaultLocale must hand out one and the
    // same object.
    EXPECT_EQ(&l, &RussianLocale());
    EXPECT_EQ(&l, &DefaultLocale());
    const auto& ct = std::use_facet<std::ctype<wchar_t>>(l);
    EXPECT_EQ(ct.toupper(L'я'), L'Я');
    EXPECT_EQ(ct.tolower(L'Ф'), L'ф');
    EXPECT_TRUE(ct.is(std::ctype_base::alpha, L'Ж'));
    EXPECT_EQ(l.name(), "ru_RU.utf8");  // the first candidate, which the machine provides
}

}  // namespace
}  // namespace ovra
