/*
 * Checks the scanners, escape converters, keyword test, digit reader, timestamp text and UTF-8
 * output on fixed inputs. The larger groups of cases stand in local tables that one loop walks, so
 * a new case is a new row. What the escaping functions produce is also fed to UnescapeSequence,
 * which must give the starting text back.
 */
#include "base/text/text_scanning.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "base/text/exception.h"

namespace ovra::str_utils {
namespace {

TEST(TextScanningTest, Scanners) {
    EXPECT_EQ(SkipWhiteSpaces(StringView(L" \t\n x"), 0), 4u);
    // Running out of text gives npos, not the length, so a caller has to test the result before
    // using it as an index.
    EXPECT_EQ(SkipWhiteSpaces(StringView(L"x  "), 1), npos);
    EXPECT_EQ(SkipWhiteSpaces(StringView(L"x"), 5), npos);
    EXPECT_EQ(SkipWhiteSpaces(StringView(L""), 0), npos);

    EXPECT_EQ(EndOfDecimalNumber(StringView(L"-1.5e+3, x"), 0), 7u);
    EXPECT_EQ(EndOfDecimalNumber(StringView(L"[-1.5e+3"), 1), npos);
    // A result equal to the start position means that no number begins there.
    EXPECT_EQ(EndOfDecimalNumber(StringView(L"a1"), 0), 0u);

    EXPECT_EQ(FindClosingQuote(StringView(LR"("a\"b" ")"), 0), 5u);
    // The backslash at 2 hides the one at 3, which therefore hides nothing, and the quote at 4
    // closes the string.
    EXPECT_EQ(FindClosingQuote(StringView(LR"("a\\" ")"), 0), 4u);
    EXPECT_EQ(FindClosingQuote(StringView(LR"("abc)"), 0), npos);
    EXPECT_EQ(FindClosingQuote(StringView(LR"("abc\")"), 0), npos);
}

TEST(TextScanningTest, Unescape) {
    const struct {
        const wchar_t* escaped;
        std::wstring plain;
    } cases[] = {
        {LR"(\"\\\/)", L"\"\\/"},
        {LR"(\a\b\f\n\r\t\v)", L"\a\b\f\n\r\t\v"},
        {LR"(x\u0041y)", L"xAy"},
        {LR"(\u0416\u04fa)", L"Ж\u04fa"},
        {LR"(\uD83D\uDE00)", L"\U0001F600"},
        {LR"(\q\x)", LR"(\q\x)"},
        {LR"(end\)", L"end"},
        {L"plain", L"plain"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeSequence(StringView(c.escaped)), c.plain) << c.escaped;
}

TEST(TextScanningTest, MalformedUnicodeEscapes) {
    // The rows fail in turn on a missing digit, a non-hexadecimal digit, a high surrogate without
    // an escape after it, one followed by an ordinary character's escape, and a low surrogate that
    // comes first.
    const struct {
        const wchar_t* escaped;
        std::wstring message;
    } cases[] = {
        {LR"(\u041)", L"Incorrect Unicode code point, invalid len"},
        {LR"(\u04G1)", L"Incorrect Unicode code point, invalid symbol: G"},
        {LR"(\uD83Dx)", L"Invalid Surrogate pair, fail with \\u code point"},
        {LR"(\uD83D\u0041)",
         L"Invalid second part of Surrogate pair, must be in the range U+DC00 through U+DFFF"},
        {LR"(\uDE00)",
         L"Invalid Surrogate pair, it must be second part ( as it in the range U+DC00 through "
         L"U+DFFF )"},
    };
    for (const auto& c : cases) {
        try {
            UnescapeSequence(StringView(c.escaped));
            ADD_FAILURE() << "no error for " << c.escaped;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), c.message);
            EXPECT_EQ(e.ErrorCode(), -1);
        }
    }
}

TEST(TextScanningTest, WhitespaceTextsAndEscapes) {
    EXPECT_TRUE(IsStringWhitespace(L""));
    EXPECT_TRUE(IsStringWhitespace(L" \t\r\n"));
    EXPECT_FALSE(IsStringWhitespace(L"  x "));
    EXPECT_EQ(EscapeSequence(std::wstring(L"a\"b\\c\n\t")), LR"(a\"b\\c\n\t)");
    EXPECT_EQ(EscapeSequence(std::string("x\ry")), R"(x\ry)");
    // A NUL in this text would not come back: EscapeSequence writes it as \0, an escape that
    // UnescapeSequence leaves as it stands.
    const std::wstring original = L"q\"\\\b\f\n\r\t\a\v";
    EXPECT_EQ(UnescapeSequence(EscapeSequence(original)), original);
}

TEST(TextScanningTest, UnicodeEscapesOfCharacters) {
    // For 0x1F600, subtracting 0x10000 leaves 0xF600; its upper ten bits, 0x3D, added to 0xD800
    // give D83D, and its lower ten, 0x200, added to 0xDC00 give DE00.
    const struct {
        wchar_t c;
        int count;
        std::wstring digits;
    } cases[] = {
        {L'A', 4, L"0041"},
        {L'Ж', 4, L"0416"},
        {static_cast<wchar_t>(0x1F600), 8, L"D83DDE00"},
        {static_cast<wchar_t>(0x10FFFF), 8, L"DBFFDFFF"},
        {static_cast<wchar_t>(0x110041), 4, L"0041"},  // outside Unicode: low 16 bits
    };
    for (const auto& c : cases) {
        std::array<wchar_t, 8> digits{};
        const int count = EncodeChar(c.c, digits);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(std::wstring(digits.data(), static_cast<size_t>(count)), c.digits);

        std::wstring json;
        WriteEncodedChar([&](const wchar_t* p, unsigned long n) { json.append(p, n); },
                         static_cast<unsigned long>(count), digits, StringView(L"\\u"),
                         StringView());
        // The JSON escapes read back as the character (within Unicode).
        if (c.count == 8 || c.c < 0x10000) {
            // The row 0x110041 is kept out, as its digits 0041 read back as "A".
            EXPECT_EQ(UnescapeSequence(json), std::wstring(1, c.c));
        }
    }
    std::array<wchar_t, 8> digits{};
    EncodeChar(static_cast<wchar_t>(0x1F600), digits);
    std::vector<std::wstring> calls;
    WriteEncodedChar([&](const wchar_t* p, unsigned long n) { calls.emplace_back(p, n); }, 8,
                     digits, StringView(L"&#x"), StringView(L";"));
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"&#x", L"D83D", L";", L"&#x", L"DE00", L";"}));
}

TEST(TextScanningTest, KeyWords) {
    // The empty fourth word takes part only when the count passed is 4; the calls with 3 stop
    // before it.
    const wchar_t* words[] = {L"true", L"false", L"null", L""};
    EXPECT_TRUE(IsKeyWord(StringView(L"null"), words, 3, true));
    EXPECT_FALSE(IsKeyWord(StringView(L"NULL"), words, 3, true));
    EXPECT_TRUE(IsKeyWord(StringView(L"NULL"), words, 3, false));
    EXPECT_FALSE(IsKeyWord(StringView(L"nul"), words, 3, false));
    EXPECT_FALSE(IsKeyWord(StringView(L"nulls"), words, 3, false));
    EXPECT_FALSE(IsKeyWord(StringView(L"null"), words, 0, false));
    EXPECT_TRUE(IsKeyWord(StringView(L""), words, 4, true));
    const wchar_t* cyrillic[] = {L"да"};
    EXPECT_FALSE(IsKeyWord(StringView(L"ДА"), cyrillic, 1, false));  // only ASCII folds
}

TEST(TextScanningTest, FastDigitReader) {
    // Starts at a value no case expects, so a length left unwritten would show.
    unsigned long len = 99;
    EXPECT_EQ(FastGetPositiveIntFormStr(L"123abc", 0, len), 123);
    EXPECT_EQ(len, 3u);
    // The length is what tells "no digit" from a number that wraps to -1: 4294967295 also gives
    // -1, but with a length of 10.
    EXPECT_EQ(FastGetPositiveIntFormStr(L"123abc", 3, len), -1);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(FastGetPositiveIntFormStr(L"12", 5, len), -1);
    EXPECT_EQ(FastGetPositiveIntFormStr(L"x0042", 1, len), 42);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(static_cast<uint32_t>(FastGetPositiveIntFormStr(L"4294967297", 0, len)), 1u);
}

TEST(TextScanningTest, TimestampText) {
    using namespace boost::posix_time;
    const struct {
        ptime time;
        std::wstring text;
    } cases[] = {
        {time_from_string("2023-01-05 07:08:09.000123"), L"2023-01-05 07:08:09.000123"},
        {time_from_string("1400-12-31 23:59:59"), L"1400-12-31 23:59:59.000000"},
        {ptime(not_a_date_time), L"not-a-date-time"},
        {ptime(pos_infin), L"+infinity"},
        {ptime(neg_infin), L"-infinity"},
    };
    for (const auto& c : cases) {
        std::wstringstream stream;
        // Text already in the stream must stay, with the time appended after it.
        stream << L">";
        PushTimeInStrStream(stream, c.time);
        EXPECT_EQ(stream.str(), L">" + c.text);
    }
}

TEST(TextScanningTest, Utf8Output) {
    // The four overloads append to one stream: "a" gives one byte, U+0416 two, U+1F600 four, and
    // the lone surrogate a question mark.
    std::ostringstream os;
    EncFunction(os, StringView(L"aЖ"));
    EncFunction(os, std::wstring(L"\U0001F600"));
    EncFunction(os, L"!");
    EncFunction(os, static_cast<wchar_t>(0xD800));
    EXPECT_EQ(os.str(), "a\xD0\x96\xF0\x9F\x98\x80!?");
}

}  // namespace
}  // namespace ovra::str_utils
