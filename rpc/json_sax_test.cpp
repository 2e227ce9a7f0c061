/*
 * Checks JsonSAXParse in its value-building and handler-driven forms: the values and types
 * produced, the exact error messages with their offsets, and early stops. Inputs come as wide text
 * and as UTF-8 or Windows-1251 bytes. The offset cases show what an error position refers to,
 * which depends on the kind of token and on the encoding.
 */
#include "rpc/json_sax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

AnyValue FromText(const std::wstring& text) { return JsonSAXParse(StringView(text)); }

TEST(JsonSaxTest, BuildsDynamicValues) {
    struct Case {
        std::wstring text;
        AnyValue expected;
    };
    // The two signed limits stay integers, while 2^64 exceeds even an unsigned 64-bit integer and
    // becomes a double. The lower limit is spelled as a subtraction because 9223372036854775808
    // does not fit a long literal. The embedded NUL needs the explicit length 5, and what follows
    // it is not read.
    const Case cases[] = {
        {L"9223372036854775807", AnyValue(9223372036854775807L)},
        {L"-9223372036854775808", AnyValue(-9223372036854775807L - 1)},
        {L"1e3", AnyValue(1000.0)},
        {L"18446744073709551616", AnyValue(18446744073709551616.0)},
        {L" 7 ", AnyValue(7L)},
        {std::wstring(L"1\0abc", 5), AnyValue(1L)},
        {L"\"a\\u0000b\"", AnyValue(std::wstring(L"a\0b", 3))},
        {L"[]", AnyValue(MixedArray())},
        {L"{}", AnyValue(HashTable())},
    };
    for (const Case& c : cases) {
        const AnyValue value = FromText(c.text);
        EXPECT_EQ(value, c.expected) << c.text;
        // The type is checked apart from the value, so that 1e3 has to arrive as a double and 7 as
        // an integer.
        EXPECT_EQ(value.GetType(), c.expected.GetType()) << c.text;
    }
    const AnyValue tree = FromText(L"{\"a\":[1,{\"b\":null}]}");
    EXPECT_EQ(tree.ToString(), L"{\"a\":[1,{\"b\":null}]}");
}

TEST(JsonSaxTest, ErrorsNameTheOffset) {
    // A refused number is reported at its first digit, offset 4 in "[1, 9223372036854775808]", but
    // a refused bracket just after itself: the 513th one gives 513.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"Error during JSON parsing at offset 0: The document is empty."},
        {L"  ", L"Error during JSON parsing at offset 2: The document is empty."},
        {L"1 2",
         L"Error during JSON parsing at offset 2: The document root must not follow by "
         L"other values."},
        {std::wstring(513, L'['),
         L"Error during JSON parsing at offset 513: Terminate parsing due to Handler error."},
        // A dynamic value holds no integer of 2^63 and above.
        {L"18446744073709551615",
         L"Error during JSON parsing at offset 0: Не удалось разобрать значение целочисленного "
         L"литерала"},
        {L"[1, 9223372036854775808]",
         L"Error during JSON parsing at offset 4: Не удалось разобрать значение целочисленного "
         L"литерала"},
    };
    for (const auto& [input, message] : cases) {
        const std::wstring& text = input;  // Clang before 16 cannot capture a structured binding
        EXPECT_EQ(test::ThrownMessage([&] { FromText(text); }), message) << text.substr(0, 10);
    }
}

TEST(JsonSaxTest, HandlerCanStopTheParse) {
    // Accepts the array's start and refuses the boolean, logging both calls.
    struct StopAtBool : test::AcceptingJsonSaxHandler {
        bool Bool(bool) override {
            events += L"b";
            return false;
        }
        bool StartArray() override {
            events += L"[";
            return true;
        }
        std::wstring events;
    } handler;
    // The stop is reported after the literal: "[true" is five characters long.
    EXPECT_EQ(test::ThrownMessage([&] { JsonSAXParse(StringView(L"[true]"), handler); }),
              L"Error during JSON parsing at offset 5: Terminate parsing due to Handler error.");
    // No EndArray follows the refusal.
    EXPECT_EQ(handler.events, L"[b");
}

// A handler of its own takes the integers of 2^63 and above as their 64 bits.
TEST(JsonSaxTest, HandlersTakeUnsignedIntegersAsTheirBits) {
    struct Integers : test::AcceptingJsonSaxHandler {
        bool Int64(int64_t value) override {
            values.push_back(value);
            return true;
        }
        std::vector<int64_t> values;
    } handler;
    JsonSAXParse(StringView(L"[18446744073709551615,9223372036854775808]"), handler);
    // 2^64 - 1 has all bits set and reads as -1; 2^63 has the top bit alone and reads as
    // INT64_MIN.
    EXPECT_EQ(handler.values, (std::vector<int64_t>{-1, INT64_MIN}));
}

TEST(JsonSaxTest, BytesInCodePages) {
    // The same document in two encodings: each Cyrillic letter takes two bytes here and one byte
    // in Windows-1251.
    const std::string utf8 = "{\"\xd0\xb8\xd0\xbc\xd1\x8f\":\"\xd0\x90\"}";
    const std::string cp1251 = "{\"\xe8\xec\xff\":\"\xc0\"}";
    const AnyValue fromUtf8 =
        JsonSAXParse(BinaryStringView(utf8.data(), utf8.size()), Encoding::UTF8);
    const AnyValue from1251 =
        JsonSAXParse(BinaryStringView(cp1251.data(), cp1251.size()), Encoding::Windows1251);
    EXPECT_EQ(fromUtf8, from1251);
    EXPECT_EQ(fromUtf8.ToString(), L"{\"имя\":\"А\"}");

    // Cyrillic letters outside a string are valid UTF-8 but no JSON value, so the complaint is
    // about the value and not the encoding.
    const std::string badUtf8 = "[1,\xd0\xb8]";
    EXPECT_EQ(test::ThrownMessage([&] {
                  JsonSAXParse(BinaryStringView(badUtf8.data(), badUtf8.size()), Encoding::UTF8);
              }),
              L"Error during JSON parsing at offset 3: Invalid value.");
    // The byte 0xFF cannot occur in UTF-8; it stands at offset 2, after the bracket and the quote.
    const std::string badString = "[\"\xff\"]";
    EXPECT_EQ(test::ThrownMessage([&] {
                  JsonSAXParse(BinaryStringView(badString.data(), badString.size()),
                               Encoding::UTF8);
              }),
              L"Error during JSON parsing at offset 2: Invalid encoding in string.");
    // Offsets count bytes in UTF-8 and characters in other code pages.
    const std::string tailUtf8 = "\"\xd0\x90\" x";
    const std::string tail1251 = "\"\xc0\" x";
    // The first 38 characters end with the colon after a one-digit offset, which leaves the reason
    // out of the comparison.
    EXPECT_EQ(test::ThrownMessage([&] {
                  JsonSAXParse(BinaryStringView(tailUtf8.data(), tailUtf8.size()), Encoding::UTF8);
              }).substr(0, 38),
              L"Error during JSON parsing at offset 5:");
    EXPECT_EQ(test::ThrownMessage([&] {
                  JsonSAXParse(BinaryStringView(tail1251.data(), tail1251.size()),
                               Encoding::Windows1251);
              }).substr(0, 38),
              L"Error during JSON parsing at offset 4:");
    // 0x98 has no character in Windows-1251, so decoding throws before any JSON is parsed.
    EXPECT_THROW(JsonSAXParse(BinaryStringView("\x98", 1), Encoding::Windows1251), EncodeException);
}

}  // namespace
}  // namespace ovra::rpc
