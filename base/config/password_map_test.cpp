/*
 * Runs the password map parser over valid, mistyped and malformed texts and compares the result,
 * the messages and the caller's table. Most inputs are parsed twice, with outputs and with null
 * pointers, since the verdict must not depend on whether anyone collects the details. The last
 * test covers the throwing form, whose error text is built from the same messages.
 */
#include "base/config/password_map.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"
#include "base/values/any_value.h"
#include "base/values/hash_table.h"

namespace ovra {
namespace {

TEST(PasswordMapTest, ValidMaps) {
    struct Case {
        const wchar_t* text;
        std::size_t entries;
    };
    const Case cases[] = {{L"", 0}, {L"  \t ", 0}, {L"{}", 0}, {L" {\"a\":\"x\",\"b\":\"y\"} ", 2}};
    for (const Case& c : cases) {
        HashTable result;
        // Both outputs are made anew for each case: the parser appends messages and leaves the
        // table alone for blank text, so leftovers would spoil the checks.
        std::vector<std::wstring> messages;
        EXPECT_TRUE(PasswordMapParse(c.text, &messages, &result)) << c.text;
        EXPECT_TRUE(PasswordMapParse(c.text, nullptr, nullptr)) << c.text;
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(result.Size(), c.entries) << c.text;
    }
    HashTable result;
    ASSERT_TRUE(PasswordMapParse(std::wstring(L"{\"a\":\"x\"}"), nullptr, &result));
    EXPECT_EQ(result[L"a"].AsText(), L"x");
}

// The messages are compared as a whole list, so their order counts too: "a" must be reported
// before "b", while the text value of "c" adds nothing.
TEST(PasswordMapTest, InvalidMapsGiveEveryMessage) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> messages;
    };
    const Case cases[] = {
        {L"[\"a\"]", {L"Ожидался \"JSON-объект\""}},
        {L"login", {L"Ожидался \"JSON-объект\""}},
        {L"{\"a\":1,\"b\":true,\"c\":\"x\"}",
         {L"Тип значения пароля [2] записи с логином \"a\" отличен от типа \"Текст\"",
          L"Тип значения пароля [1] записи с логином \"b\" отличен от типа \"Текст\""}},
        // Malformed Unicode escapes are syntax errors like any other.
        {L"{\"u\":\"\\uD800x\"}",
         {L"Синтаксическая ошибка разбора: Invalid Surrogate pair, fail with \\u code point"}},
        {L"{\"\\u12\":\"p\"}",
         {L"Синтаксическая ошибка разбора: Incorrect Unicode code point, invalid len"}},
    };
    for (const Case& c : cases) {
        HashTable result;
        // One entry is put in beforehand so that an overwrite shows: storing the three-member case
        // would make the size 3 instead of 1.
        result.Put(L"kept", AnyValue(1));
        std::vector<std::wstring> messages;
        EXPECT_FALSE(PasswordMapParse(c.text, &messages, &result)) << c.text;
        EXPECT_FALSE(PasswordMapParse(c.text, nullptr, nullptr)) << c.text;
        EXPECT_EQ(messages, c.messages) << c.text;
        EXPECT_EQ(result.Size(), 1u) << "the result is left untouched";
    }
}

TEST(PasswordMapTest, SyntaxErrorsDoNotQuoteThePasswords) {
    std::vector<std::wstring> messages;
    // The text breaks off after a colon, when a complete password has already been read and could
    // turn up in the reader's error.
    EXPECT_FALSE(PasswordMapParse(L"{\"admin\":\"s3cret\",\"guest\":", &messages, nullptr));
    ASSERT_FALSE(messages.empty());
    for (const std::wstring& message : messages) {
        // With start position 0, rfind can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(message.rfind(L"Синтаксическая ошибка разбора: ", 0), 0u) << message;
        EXPECT_EQ(message.find(L"s3cret"), std::wstring::npos) << message;
    }
}

TEST(PasswordMapTest, OrThrowJoinsTheMessages) {
    EXPECT_EQ(PasswordMapParseOrThrow(L" ").Size(), 0u);
    EXPECT_EQ(PasswordMapParseOrThrow(std::wstring(L"{\"u\":\"p\"}")).Size(), 1u);
    try {
        PasswordMapParseOrThrow(L"{\"u\":5}");
        // Reached only when nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        // A single fault gives a single message, so no ";\n" separator appears after the heading.
        EXPECT_EQ(e.ErrorMessage(),
                  L"Ошибки разрбора строкового значения таблицы паролей:\n"
                  L"Тип значения пароля [2] записи с логином \"u\" отличен от типа \"Текст\"");
    }
}

}  // namespace
}  // namespace ovra
