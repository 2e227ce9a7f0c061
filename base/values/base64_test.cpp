/*
 * Checks encoding and decoding against fixed texts, mostly through tables of cases that are run in
 * both directions or through several entry points. The error tests compare whole messages, so a
 * change of wording or of the reported offset fails them. Others pin down what happens at the
 * edges: null and empty input, whitespace only, line ends, a broken stream, and output delivered
 * before an error.
 */
#include "base/values/base64.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/error_log.h"
#include "base/values/values_test_support.h"

namespace ovra {
namespace {

using values_test::ErrorOf;

// Takes ints so that values above 0x7F need no cast at the call, and keeps zero bytes, at which a
// string built from a literal would end.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

const std::wstring kLengthError =
    L"Некорректный Base64: длина кодированной последовательности без учета пробельных символов "
    L"не является кратной четырем.";

TEST(Base64, EncodesStandardVectors) {
    struct Case {
        std::string bytes;
        const wchar_t* text;
    };
    // The lengths cover no padding, one "=" and two. The last case uses bytes above 0x7F and
    // reaches the final two alphabet characters: 0xFB 0xFF splits into 62, 63 and 60.
    const Case cases[] = {
        {"", L""},        {"f", L"Zg=="},          {"fo", L"Zm8="},
        {"foo", L"Zm9v"}, {"foobar", L"Zm9vYmFy"}, {Bytes({0xFB, 0xFF}), L"+/8="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToBase64(c.bytes, false), c.text) << c.bytes;
        EXPECT_EQ(Base64ToStr(std::wstring(c.text)), c.bytes) << c.bytes;
    }
    char narrow[8];
    EXPECT_EQ(BinToBase64(narrow, "foo", 3, false), 4u);
    // The length is given because the encoder writes no terminator.
    EXPECT_EQ(std::string(narrow, 4), "Zm9v");
}

TEST(Base64, NothingToEncodeLooksAtNoPointer) {
    EXPECT_EQ(BinToBase64(static_cast<wchar_t*>(nullptr), nullptr, 0, true), 0u);
    try {
        BinToBase64(static_cast<wchar_t*>(nullptr), "a", 1, false);
        FAIL() << "no exception";
    } catch (const Base64Exception& e) {
        // The exception carries two texts: the specific cause and the general one meant for the
        // user.
        EXPECT_EQ(e.ErrorMessage(), L"Неправильные входные данные");
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
    }
}

TEST(Base64, LineBreaksBetweenLinesOf72Only) {
    struct Case {
        unsigned long bytes;
        unsigned long length;
        unsigned long lineFeeds;
    };
    // The sizes sit on both sides of a full line. 54 bytes fill one line exactly and get no feed;
    // 109 bytes make 37 groups, 148 characters, plus two feeds.
    const Case cases[] = {{54, 72, 0}, {55, 77, 1}, {108, 145, 1}, {109, 150, 2}, {3, 4, 0}};
    for (const Case& c : cases) {
        const std::string data(c.bytes, 'x');
        const std::wstring text = StrToBase64(data, true);
        EXPECT_EQ(text.size(), c.length) << c.bytes;
        EXPECT_EQ(BinToBase64RequiredLength(c.bytes, true), c.length) << c.bytes;
        EXPECT_EQ(static_cast<unsigned long>(std::count(text.begin(), text.end(), L'\n')),
                  c.lineFeeds);
        if (c.lineFeeds) {
            // Characters 0 to 71 form the first line, so its feed stands at index 72.
            EXPECT_EQ(text[72], L'\n');
            EXPECT_NE(text.back(), L'\n');
        }
        EXPECT_EQ(Base64ToStr(text), data);
    }
    EXPECT_EQ(BinToBase64RequiredLength(55, false), 76u);
}

TEST(Base64, DecodingIsLenientAboutSpacesAndPadding) {
    struct Case {
        const wchar_t* text;
        std::string bytes;
    };
    // In "AB=C" the values are 0, 1, 0, 2, so the group is 0x001002. The "=" in third place drops
    // the middle byte 0x10 and leaves 0x00 0x02.
    const Case cases[] = {
        {L"QQ==QQ==", "AA"},      {L" Q Q = = ", "A"},
        {L"QQ==\r\n\t\v\f", "A"}, {L"AB=C", Bytes({0x00, 0x02})},
        {L"YW\nJj", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64ToStr(c.text), c.bytes) << c.text;
}

TEST(Base64, ReportsFirstBadCharacterWithCodeAndOffset) {
    struct Case {
        const wchar_t* text;
        std::wstring message;
    };
    // Offsets count from 0. The last text has seven characters besides the space, which does not
    // count towards the multiple of four.
    const Case cases[] = {
        {L"Q*==",
         L"Некорректный Base64: переданный символ с кодом 42 и смещением от начала 1 не "
         L"является валидным символом для кодировки base64"},
        {L"QЖ==",
         L"Некорректный Base64: переданный символ с кодом 1046 и смещением от начала 1 не "
         L"является частью ASCII"},
        {L"QQ=", kLengthError},
        {L"QQ== QQ=", kLengthError},
    };
    for (const Case& c : cases) {
        // The same texts go through the throwing, optional and checking forms, which must agree
        // that they are bad.
        EXPECT_EQ(ErrorOf([&] { Base64ToStr(c.text); }), c.message) << c.text;
        EXPECT_FALSE(TryBase64ToStr(c.text)) << c.text;
        EXPECT_FALSE(IsBase64Valid(c.text, std::wcslen(c.text))) << c.text;
    }
}

TEST(Base64, GroupsBeforeAnErrorReachTheWriter) {
    std::ostringstream out;
    // "QUJD" is a complete group and is written as "ABC" before the three leftover characters
    // raise the length error.
    EXPECT_THROW(Base64ToBin(out, L"QUJDQQ=", 7), Base64Exception);
    EXPECT_EQ(out.str(), "ABC");
    char buffer[8] = {};
    EXPECT_THROW(Base64ToBin(buffer, L"QQ="), Base64Exception);
}

TEST(Base64, EmptyAndBlankTexts) {
    EXPECT_EQ(Base64ToStr(L""), "");
    EXPECT_EQ(ErrorOf([] { Base64ToStr(L"   "); }), L"Ошибка конвертации Base64");
    ASSERT_TRUE(TryBase64ToStr(L""));
    EXPECT_EQ(*TryBase64ToStr(L""), "");
    EXPECT_FALSE(TryBase64ToStr(L"   "));
    // Empty and null differ: a real pointer with length 0 is valid, a null one is not, whatever
    // the length.
    EXPECT_TRUE(IsBase64Valid(L"", 0));
    EXPECT_FALSE(IsBase64Valid(nullptr, 0));
    EXPECT_FALSE(IsBase64Valid(nullptr, 10));
    // The null output is never written to, since the null text raises the error first.
    EXPECT_THROW(Base64ToBin(static_cast<char*>(nullptr), nullptr), Base64Exception);
}

TEST(Base64, BufferAndStreamDecoding) {
    char buffer[6] = {};
    EXPECT_EQ(Base64ToBin(buffer, L"Zm9vYmFy"), 6u);
    EXPECT_EQ(std::string(buffer, 6), "foobar");
    // An explicit length stops the decoder after the first group, although the text goes on.
    EXPECT_EQ(Base64ToBin(buffer, L"Zm9vYmFy", 4), 3u);

    std::ostringstream out;
    EXPECT_EQ(Base64ToBin(out, L"Zm9v"), 3u);
    EXPECT_EQ(out.str(), "foo");

    std::ostringstream broken;
    // With the stream already bad, the very first byte fails.
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(ErrorOf([&] { Base64ToBin(broken, L"Zm9v"); }),
              L"Ошибка при попытке записи данных в поток");
}

TEST(Base64, TextInCodePages) {
    const std::wstring text = L"Привет";
    const std::wstring utf8 = StrToBase64(text, Encoding::UTF8, false);
    // Six Cyrillic letters take two bytes each in UTF-8, so 12 bytes give 16 characters without
    // padding.
    EXPECT_EQ(utf8, L"0J/RgNC40LLQtdGC");
    EXPECT_EQ(Base64ToStr(utf8, Encoding::UTF8), text);
    EXPECT_EQ(*TryBase64ToStr(utf8, Encoding::UTF8), text);
    // Unencodable characters become "?", undecodable bytes U+FFFD.
    EXPECT_EQ(Base64ToStr(StrToBase64(L"aЖ", Encoding::ASCII, false)), "a?");
    EXPECT_EQ(Base64ToStr(StrToBase64(std::string("a\xFF"), false), Encoding::ASCII), L"a\uFFFD");
    EXPECT_FALSE(TryBase64ToStr(L"*", Encoding::UTF8));
}

TEST(Base64Exception, SignatureAndCodes) {
    const Base64Exception e(L"m");
    EXPECT_EQ(e.ErrorCode(), -1);
    EXPECT_EQ(Base64Exception(5, L"m").ErrorCode(), 5);
    const auto signature = e.ClassSignature();
    ASSERT_EQ(signature.size(), 2u);
    // The class itself comes last of the two entries.
    EXPECT_EQ(signature[1], TypeIndex(typeid(Base64Exception)));
}

}  // namespace
}  // namespace ovra
