/*
 * Pins the exact text that values are written as, in wide and in byte form: numbers, pointers,
 * characters, strings, exceptions, times, and the escaping, padding, joining and case-mapping
 * wrappers. Value cases go through the helpers W and B, which call ToWString and ToBinaryString,
 * and compare the whole result. The last tests work on the targets themselves: where text lands,
 * what happens when the source lies in the target, and what a full fixed buffer does. The tests
 * share no state and can run in any order.
 */
#include "base/text/stringify.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text/char_class.h"
#include "base/text/destringify.h"
#include "base/text/exception.h"
#include "base/text/stringify_ptime.h"

namespace ovra {
namespace {

template <class V>
std::wstring W(const V& value) {
    return ToWString(value);
}
template <class V>
std::string B(const V& value) {
    return ToBinaryString(value);
}

TEST(StringifyTest, IntegersInFullWithoutPaddingOrGrouping) {
    EXPECT_EQ(W(0), L"0");
    EXPECT_EQ(W(7), L"7");
    EXPECT_EQ(W(-7), L"-7");
    EXPECT_EQ(W(10), L"10");
    EXPECT_EQ(W(-99), L"-99");
    EXPECT_EQ(W(100), L"100");
    EXPECT_EQ(W(1234567), L"1234567");
    // The minimum has no positive counterpart in its own type, so a writer that simply negated the
    // value would overflow here.
    EXPECT_EQ(W(std::numeric_limits<int>::min()), L"-2147483648");
    EXPECT_EQ(W(std::numeric_limits<int>::max()), L"2147483647");
    // The expected text takes long to be 64 bits wide.
    EXPECT_EQ(W(std::numeric_limits<long>::min()), L"-9223372036854775808");
    EXPECT_EQ(W(std::numeric_limits<unsigned long>::max()), L"18446744073709551615");
    EXPECT_EQ(W(static_cast<short>(-32768)), L"-32768");
    EXPECT_EQ(W(static_cast<unsigned short>(65535)), L"65535");
    // The signed and unsigned char types are written as numbers, not as characters.
    EXPECT_EQ(W(static_cast<signed char>(-128)), L"-128");
    EXPECT_EQ(W(static_cast<unsigned char>(255)), L"255");
    EXPECT_EQ(W(4294967295u), L"4294967295");
    EXPECT_EQ(B(std::numeric_limits<long>::min()), "-9223372036854775808");
    EXPECT_EQ(B(std::numeric_limits<unsigned long>::max()), "18446744073709551615");
    EXPECT_EQ(B(0), "0");
}

TEST(StringifyTest, IntegersRoundTripThroughTheReader) {
    // Every digit-pair boundary of the two-at-a-time writer is crossed somewhere here.
    for (long v = -2000; v <= 2000; v += 7) {
        EXPECT_EQ(DeStringify<long>::FromString(StringView(W(v))), v);
    }
    // Powers of three give varied digits at growing lengths. The bound is checked before v is
    // tripled, so the product cannot wrap; the last power tested is 3^39, which has 19 digits.
    for (unsigned long v = 1; v != 0 && v < std::numeric_limits<unsigned long>::max() / 3; v *= 3) {
        EXPECT_EQ(DeStringify<unsigned long>::FromString(StringView(W(v))), v);
        EXPECT_EQ(DeStringify<unsigned long>::FromString(StringView(W(v - 1))), v - 1);
    }
}

// A double gets up to 15 significant digits and a float up to 7, with trailing zeros dropped and
// an exponent of at least two digits. That is why 0.1 stays 0.1 and does not show its binary
// rounding error.
TEST(StringifyTest, FloatingPointInPrintfGeneralForm) {
    struct Case {
        double value;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {0.1, L"0.1"},
        {1e20, L"1e+20"},
        {1.0 / 3.0, L"0.333333333333333"},
        {3.0, L"3"},
        {-2.5, L"-2.5"},
        {1e-7, L"1e-07"},
        {123456789012345678.0, L"1.23456789012346e+17"},
        {0.0, L"0"},
        {-0.0, L"-0"},
        {std::numeric_limits<double>::infinity(), L"inf"},
        {-std::numeric_limits<double>::infinity(), L"-inf"},
        {std::numeric_limits<double>::quiet_NaN(), L"nan"},
        {-std::numeric_limits<double>::quiet_NaN(), L"-nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(c.value), c.expected) << c.expected;
        // Copying wchar_t to char one by one is enough because the expected texts are all ASCII.
        EXPECT_EQ(B(c.value), std::string(c.expected, c.expected + std::wcslen(c.expected)));
    }
    EXPECT_EQ(W(0.1f), L"0.1");
    EXPECT_EQ(W(1.0f / 3.0f), L"0.3333333");
    // 16777216 has eight digits, one more than a float gets, so it is rounded and takes an
    // exponent; 1677721 has seven and is written in full.
    EXPECT_EQ(W(16777216.0f), L"1.677722e+07");
    EXPECT_EQ(W(1677721.0f), L"1677721");
    EXPECT_EQ(B(1e10f), "1e+10");
}

TEST(StringifyTest, FloatingPointIgnoresTheThreadLocale) {
    // Declared outside the try block so that the changed locale is still in force for the checks
    // below.
    std::unique_ptr<LocaleChanger> russian;
    try {
        russian = std::make_unique<LocaleChanger>("ru_RU.utf8");
    } catch (const Exception&) {
        GTEST_SKIP() << "ru_RU.utf8 is not installed";
    }
    // Without this probe the test could pass merely because the locale change had no effect on
    // printf-style output.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale should use a decimal comma";
    EXPECT_EQ(W(0.5), L"0.5");
    EXPECT_EQ(W(1234567.25), L"1234567.25");
    EXPECT_EQ(B(0.5f), "0.5");
}

TEST(StringifyTest, PointersBooleansAndCharacters) {
    // Addresses are written as 0x and uppercase digits without leading zeros, whatever the pointee
    // type; null is 0x0 rather than a word.
    EXPECT_EQ(W(static_cast<void*>(nullptr)), L"0x0");
    EXPECT_EQ(W(reinterpret_cast<const void*>(uintptr_t{0xABC})), L"0xABC");
    EXPECT_EQ(B(reinterpret_cast<int*>(uintptr_t{0xFFFFFFFFFFFFFFFF})), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(W(true), L"true");
    EXPECT_EQ(W(false), L"false");
    EXPECT_EQ(B(true), "true");
    EXPECT_EQ(W(L'Ж'), L"Ж");
}

TEST(StringifyTest, TextsAreCopiedUnchanged) {
    // The explicit length carries the text past its embedded null; a length found by searching for
    // the terminator would stop after "ab".
    EXPECT_EQ(W(StringView(L"ab\0c", 4)), std::wstring(L"ab\0c", 4));
    EXPECT_EQ(W(std::wstring(L"привет")), L"привет");
    EXPECT_EQ(W(L"literal"), L"literal");
    const wchar_t* c_text = L"c text";
    EXPECT_EQ(W(c_text), L"c text");
    // A null C string counts as empty text.
    EXPECT_EQ(W(static_cast<const wchar_t*>(nullptr)), L"");
    EXPECT_EQ(W(StackString<4>(L"stack string")), L"stack string");
    EXPECT_EQ(B(BinaryStringView("\xd0\x96")), "\xd0\x96");
    EXPECT_EQ(B(std::string("bytes")), "bytes");
}

TEST(StringifyTest, EscapedForms) {
    struct Case {
        std::wstring text;
        uint8_t mode;
        std::wstring expected;
    };
    // Eight controls that have a short C escape, then two that have none.
    const std::wstring controls{L'\0', L'\a', L'\b', L'\t',   L'\n',
                                L'\v', L'\f', L'\r', L'\x01', L'\x1f'};
    const Case cases[] = {
        {L"plain text", detail::kEscapeC, L"plain text"},
        {L"a\tb\"c\\d", detail::kEscapeC, L"a\\tb\\\"c\\\\d"},
        {controls, detail::kEscapeC, std::wstring(L"\\0\\a\\b\\t\\n\\v\\f\\r") + L'\x01' + L'\x1f'},
        {controls, detail::kEscapeJson, L"\\u0000\\u0007\\b\\t\\n\\u000B\\f\\r\\u0001\\u001F"},
        {L"\"quoted\" and \\", detail::kEscapeJson, L"\\\"quoted\\\" and \\\\"},
        {L"it's", detail::kEscapeQuotes, L"it''s"},
        {L"'", detail::kEscapeQuotes, L"''"},
        {L"tab\there \"x\" \\", detail::kEscapeQuotes, L"tab\there \"x\" \\"},
        {L"кириллица'\u20ac", detail::kEscapeC, L"кириллица'\u20ac"},
        {L"", detail::kEscapeJson, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(detail::Escaped(c.text, c.mode)), c.expected)
            << "mode " << int(c.mode) << " case " << (&c - cases);
    }
}

TEST(StringifyTest, EscapedBytesTreatHighBytesAsControlCharacters) {
    const std::string text = "\xd0\x96\t\"";
    EXPECT_EQ(B(detail::Escaped(BinaryStringView(text), detail::kEscapeC)), "\xd0\x96\\t\\\"");
    EXPECT_EQ(B(detail::Escaped(BinaryStringView(text), detail::kEscapeJson)),
              "\\u00D0\\u0096\\t\\\"");
    EXPECT_EQ(B(detail::Escaped(BinaryStringView("\xff'"), detail::kEscapeQuotes)), "\xff''");
}

TEST(StringifyTest, HexifiedAndPaddedNumbers) {
    EXPECT_EQ(W(detail::Hexified(255)), L"ff");
    // The width is a minimum: shorter numbers are filled with zeros, longer ones such as
    // 0xDEADBEEF at width 2 are never cut.
    EXPECT_EQ(W(detail::Hexified(255, 4)), L"00ff");
    EXPECT_EQ(W(detail::Hexified(0)), L"0");
    EXPECT_EQ(W(detail::Hexified(0, 3)), L"000");
    EXPECT_EQ(W(detail::Hexified(0xDEADBEEF, 2)), L"deadbeef");
    EXPECT_EQ(B(detail::Hexified(~uint64_t{0})), "ffffffffffffffff");

    // The sign counts towards the width and comes before the fill: -42 at width 5 is the minus,
    // two zeros and two digits. With a blank as fill this gives "-  9" for -9 at width 4.
    EXPECT_EQ(W(detail::Padded(-42, 5)), L"-0042");
    EXPECT_EQ(W(detail::Padded(7, 3, L' ')), L"  7");
    EXPECT_EQ(W(detail::Padded(-12345, 3)), L"-12345");
    EXPECT_EQ(W(detail::Padded(5, 0)), L"5");
    EXPECT_EQ(W(detail::Padded(0, 2)), L"00");
    EXPECT_EQ(W(detail::Padded(-1, 2)), L"-1");
    EXPECT_EQ(W(detail::Padded(std::numeric_limits<long>::min(), 0)), L"-9223372036854775808");
    // Twenty digits at width 22 leave room for two fill characters.
    EXPECT_EQ(W(detail::Padded(std::numeric_limits<unsigned long>::max(), 22, L'*')),
              L"**18446744073709551615");
    EXPECT_EQ(B(detail::BinaryPadded(9, 2)), "09");
    EXPECT_EQ(B(detail::BinaryPadded(-9, 4, ' ')), "-  9");
}

TEST(StringifyTest, CaseMappedText) {
    // Ё lies outside the contiguous А to Я block in Unicode, so a mapping by that range alone
    // would miss it.
    EXPECT_EQ(W(detail::Lowercased(L"ПрИвЕт World Ё")), L"привет world ё");
    EXPECT_EQ(W(detail::Uppercased(L"ПрИвЕт World ё")), L"ПРИВЕТ WORLD Ё");
    // Bytes of multi-byte UTF-8 sequences stay as they are.
    EXPECT_EQ(B(detail::Uppercased(BinaryStringView("ab\xd0\xb6"))), "AB\xd0\xb6");
    EXPECT_EQ(B(detail::Lowercased(BinaryStringView("XyZ"))), "xyz");
}

TEST(StringifyTest, JoinedItems) {
    const std::vector<std::wstring> none;
    const std::vector<std::wstring> one{L"only"};
    // The empty third item still gets its separators, so two of them stand side by side in the
    // expected text.
    const std::vector<std::wstring> growing{L"a", L"bbbbbbbbbbbbbbbbbbbb", L"",
                                            L"cccccccccccccccccccccccccccccc"};
    EXPECT_EQ(W(detail::Joined(none, L", ")), L"");
    EXPECT_EQ(W(detail::Joined(one, L", ")), L"only");
    EXPECT_EQ(W(detail::Joined(growing, L";\n")),
              L"a;\nbbbbbbbbbbbbbbbbbbbb;\n;\ncccccccccccccccccccccccccccccc");
    // A joined value can be written again: it walks a copy of its enumerator.
    const auto joined = detail::Joined(growing, L"");
    EXPECT_EQ(W(joined), W(joined));
}

TEST(StringifyTest, Exceptions) {
    // Only the message is written; the number and the third argument leave no trace.
    EXPECT_EQ(W(Exception(3, L"сообщение", L"user")), L"сообщение");
    EXPECT_EQ(W(DeStringifyError(L"derived")), L"derived");
    // The bytes of a standard exception's message are decoded as UTF-8, and the stray \xff turns
    // into U+FFFD while the valid pair after it survives.
    EXPECT_EQ(W(std::runtime_error("bad \xff byte \xd0\x96")), L"bad \uFFFD byte Ж");
}

TEST(StringifyTest, PosixTime) {
    using boost::posix_time::time_from_string;
    EXPECT_EQ(W(time_from_string("2002-01-20 23:59:59.000")), L"2002-Jan-20 23:59:59");
    // A fraction that is not zero is written with all six digits, so .5 becomes .500000; a zero
    // fraction is left out, as in the case above.
    EXPECT_EQ(W(time_from_string("2002-01-20 23:59:59.5")), L"2002-Jan-20 23:59:59.500000");
    EXPECT_EQ(B(boost::posix_time::ptime(boost::posix_time::not_a_date_time)), "not-a-date-time");
    EXPECT_EQ(W(boost::posix_time::ptime(boost::posix_time::pos_infin)), L"+infinity");
}

// The writer contract: text goes to out.start, out.end is set behind it, whatever lay
// beyond is dropped, and what lies before start is never touched.
TEST(StringifyTest, WritesAtStartAndSetsEnd) {
    std::wstring s = L"keep";
    StlContainerAllocator<std::wstring> out(s);
    detail::WriteText(out, L"0123456789", 10);
    // Moving start to 3 keeps "012"; the two characters of -5 then go to positions 3 and 4, so end
    // becomes 5 and the old "3456789" is gone.
    out.start = 3;
    Stringify<int>::ToString(out, -5);
    EXPECT_EQ(out.end, 5u);
    EXPECT_EQ(detail::WrittenText(out), StringView(L"-5"));
    { detail::AllocatorRef commit(out); }
    // Positions in the allocator count from behind the text the string already held: "keep", then
    // "012", then "-5".
    EXPECT_EQ(s, L"keep012-5");
}

TEST(StringifyTest, AppendToReadsValuesHeldByTheTarget) {
    // Growing the target moves its storage; a value that lies in it must be read before.
    const std::wstring text = L"0123456789abcdefghij";
    std::wstring s = text;
    AppendTo(s, s);
    EXPECT_EQ(s, text + text);

    s = text;
    // This view points into the middle of the target's own storage, not at its start.
    AppendTo(s, StringView(s).substr(5));
    EXPECT_EQ(s, text + text.substr(5));

    s = text;
    // The text holds nothing that needs escaping, so the appended part equals the source.
    AppendTo(s, detail::Escaped(StringView(s)));
    EXPECT_EQ(s, text + text);
}

TEST(StringifyTest, FixedBufferOverflowKeepsEarlierText) {
    wchar_t buffer[8] = {};
    StaticAllocator<wchar_t> out(buffer, 8);
    // Eight digits fill the buffer to its last character, which leaves no room for a terminator;
    // the text is therefore compared by length.
    Stringify<long>::ToString(out, 12345678);
    EXPECT_EQ(StringView(buffer, 8), StringView(L"12345678"));
    EXPECT_THROW(Stringify<long>::ToString(out, 123456789), Exception);
    EXPECT_EQ(StringView(buffer, 8), StringView(L"12345678"));
    // One third takes 17 characters, more than twice the buffer.
    EXPECT_THROW(Stringify<double>::ToString(out, 1.0 / 3.0), Exception);
}

}  // namespace
}  // namespace ovra
