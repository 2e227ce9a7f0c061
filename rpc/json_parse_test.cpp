/*
 * Checks how JSON text, wide or UTF-8, becomes an IObjectReader, and the exact wording of the
 * errors. The UTF-8 cases share two helpers: one takes ownership of the returned pointer, the
 * other hands back the ParseError thrown. The protocol argument is a fallback for documents that
 * carry no protocol of their own.
 */
#include "rpc/json_parse.h"

#include <gtest/gtest.h>

#include "base/text/encoding.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

std::unique_ptr<IObjectReader> ParseUtf8(const std::string& bytes, int protocol = 0) {
    return std::unique_ptr<IObjectReader>(JsonParseUtf8(bytes.data(), bytes.size(), protocol));
}

// Any exception other than ParseError passes through and fails the test. A text that parses is
// recorded as a non-fatal failure, and the caller then compares against an empty error.
ParseError Utf8Failure(const std::string& bytes) {
    try {
        ParseUtf8(bytes);
    } catch (const ParseError& e) {
        return e;
    }
    ADD_FAILURE() << "parsed";
    return ParseError(L"");
}

TEST(JsonParseTest, WideOverloadsParseCopies) {
    const std::wstring text = L"{\"protocol\":3,\"a\":\"b\"}";
    std::unique_ptr<IObjectReader> reader(JsonParse(text, 5));
    EXPECT_EQ(text, L"{\"protocol\":3,\"a\":\"b\"}");
    EXPECT_EQ(reader->ProtocolVersion(), 3);
    std::unique_ptr<IObjectReader> viewed(JsonParse(StringView(L"{}"), 5));
    EXPECT_EQ(viewed->ProtocolVersion(), 5);
    // A literal, as a caller writes one, and a text held by pointer.
    std::unique_ptr<IObjectReader> literal(JsonParse(L"{\"protocol\":2}", 5));
    EXPECT_EQ(literal->ProtocolVersion(), 2);
    const wchar_t* held = text.c_str();
    EXPECT_EQ(std::unique_ptr<IObjectReader>(JsonParse(held, 5))->ProtocolVersion(), 3);
    EXPECT_THROW(JsonParse(static_cast<const wchar_t*>(nullptr), 5), ovra::Exception);
}

TEST(JsonParseTest, Utf8TextIsDecodedAndParsed) {
    // 33 counts characters, not bytes, and leaves out the closing NUL.
    const std::string bytes = EncodeString<Encoding::UTF8>(
        L"{\"имя\":\"значение\",\"protocol\":\"4\"}", 33, ExceptionThrowPolicy{});
    const auto reader = ParseUtf8(bytes, 9);
    std::wstring value;
    (*reader)[L"имя"]->Read(value);
    EXPECT_EQ(value, L"значение");
    // The quoted "4" is read as a number and wins over the argument 9.
    EXPECT_EQ(reader->ProtocolVersion(), 4);
    EXPECT_EQ(ParseUtf8("[1]", 9)->ProtocolVersion(), 9);
}

TEST(JsonParseTest, Utf8ErrorsCarryTheTextAroundTheError) {
    const ParseError shortText = Utf8Failure("[1 2]");
    EXPECT_FALSE(shortText.GetErrorOffset());
    EXPECT_EQ(shortText.ErrorMessage(),
              L"Parse error (offset 3): Missing a comma or ']' after an array element.\n"
              L"Text near error: [1 (?)2]");
    EXPECT_EQ(Utf8Failure("").ErrorMessage(),
              L"Parse error (offset 0): The document is empty.\nText near error: (?)");

    // The x stands at offset 120, after one bracket and 119 digits. The excerpt must start exactly
    // 50 characters before it; 50 characters from the x on are checked.
    const std::string longText = "[" + std::string(119, '1') + "x" + std::string(100, '2') + "]";
    const ParseError far = Utf8Failure(longText);
    const std::wstring expected =
        L"Text near error: " + std::wstring(50, L'1') + L"(?)x" + std::wstring(49, L'2');
    EXPECT_NE(far.ErrorMessage().find(expected), std::wstring::npos) << far.ErrorMessage();
    const ParseError atEnd = Utf8Failure("{\"a\":");
    EXPECT_EQ(atEnd.ErrorMessage().substr(atEnd.ErrorMessage().size() - 3), L"(?)");
}

TEST(JsonParseTest, Utf8InputErrors) {
    EXPECT_EQ(Utf8Failure("\"\xff\"").ErrorMessage(),
              L"Не удалось декодировать JSON-строку из UTF-8");
    // A null pointer has its own message; an empty string with a valid pointer reaches the parser
    // and is reported as an empty document.
    EXPECT_EQ(test::ThrownMessage([] { JsonParseUtf8(nullptr, 0, 0); }),
              L"В функцию JsonParseUtf8 передана пустая строка!");
    EXPECT_EQ(Utf8Failure("{\"protocol\":\"x\"}").ErrorMessage(),
              L"Invalid procotol argument type!");
    // A byte-order mark is not white space in JSON.
    EXPECT_THROW(ParseUtf8("\xEF\xBB\xBF"), ParseError);
    // The 513th bracket has index 512 and is already consumed when the depth is refused, hence
    // offset 513.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_NE(Utf8Failure(deep).ErrorMessage().find(L"Parse error (offset 513)"),
              std::wstring::npos);
}

TEST(JsonParseTest, Validity) {
    // The view with a NUL is six characters long and valid, because reading ends before zzz. The
    // 513 balanced arrays are one level too deep.
    const std::pair<std::wstring, bool> cases[] = {
        {L"", false},
        {L"   ", false},
        {L"{}{}", false},
        {L"{", false},
        {L" {} ", true},
        {std::wstring(L"{}\0zzz", 6), true},
        {L"[1,2,{\"a\":null}]", true},
        {std::wstring(513, L'[') + std::wstring(513, L']'), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsJsonValid(StringView(text)), valid) << text.substr(0, 20);
}

}  // namespace
}  // namespace ovra::rpc
