#include "base/text/text_scanning.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"

namespace ovra::str_utils {
namespace {

TEST(TextScanningTest, Scanners) {
    EXPECT_EQ(SkipWhiteSpaces(StringView(L" \t\n x"), 0), 4u);
    EXPECT_EQ(SkipWhiteSpaces(StringView(L"x  "), 1), npos);
    EXPECT_EQ(SkipWhiteSpaces(StringView(L"x"), 5), npos);
    EXPECT_EQ(SkipWhiteSpaces(StringView(L""), 0), npos);

    EXPECT_EQ(EndOfDecimalNumber(StringView(L"-1.5e+3, x"), 0), 7u);
    EXPECT_EQ(EndOfDecimalNumber(StringView(L"[-1.5e+3"), 1), npos);
    EXPECT_EQ(EndOfDecimalNumber(StringView(L"a1"), 0), 0u);

    EXPECT_EQ(FindClosingQuote(StringView(LR"("a\"b" ")"), 0), 5u);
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

}  // namespace
}  // namespace ovra::str_utils
