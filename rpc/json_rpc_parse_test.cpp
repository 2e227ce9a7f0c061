/*
 * Checks how JSON-RPC request and response bodies are decoded by content type, parsed, and
 * validated. Requests go through a helper that wraps the body and content type in views; a second
 * helper turns a failed request into its message, so that whole error texts can be compared. The
 * method and id come back through output arguments, while params, protocol and results are read
 * from the returned reader. Responses are tried through both overloads, one returning a unique_ptr
 * and the other a raw pointer that the test must own.
 */
#include "rpc/json_rpc_parse.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "base/text/encoding.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

const wchar_t kUtf8[] = L"application/json; charset=utf-8";

// Several callers pass temporaries for the body and type and go on using the reader after they are
// gone. That works for a plain body because it is decoded into a buffer that the reader owns.
std::unique_ptr<IObjectReader> Request(const std::string& body, const std::wstring& type,
                                       std::wstring& method, AnyValue* id) {
    return JsonParseRequest(ArrayView<char>(body.data(), body.size()), StringView(type), method,
                            id);
}

// Gives an empty text when the request parses. Without an id to fill, the parser does not look at
// the id member at all.
std::wstring RequestError(const std::string& body, bool with_id = true) {
    std::wstring method;
    AnyValue id;
    return test::ThrownMessage([&] { Request(body, kUtf8, method, with_id ? &id : nullptr); });
}

// The charset parameter chooses UTF-8 in any letter case, quoted or not, with spaces around
// it; no charset, or another one, keeps Windows-1251.
struct CharsetCase {
    const wchar_t* type;
    bool utf8;
};
const CharsetCase kCharsetCases[] = {
    {L"application/json; charset=utf-8", true},
    {L"application/json; charset=UTF-8", true},
    {L"application/json;charset=Utf-8", true},
    {L"application/json; CHARSET=UTF-8", true},
    {L"application/json; charset=\"UTF-8\"", true},
    {L"application/json ; charset = utf-8 ", true},
    {L"Application/JSON; Charset=\"utf-8\"; q=1", true},
    {L"text/plain; format=flowed; charset=UTF-8", true},
    {L"", false},
    {L"application/json", false},
    {L"text/plain", false},
    {L"application/json; charset=windows-1251", false},
    {L"application/json; charset=WINDOWS-1251", false},
    {L"application/json; charset=utf-16", false},
    // "utf-8" elsewhere than in the charset's value names no charset.
    {L"application/json; name=\"charset=utf-8\"", false},
    {L"application/json; utf-8", false},
};
// "метод" in UTF-8 and in Windows-1251.
const std::string kUtf8Method = "\xd0\xbc\xd0\xb5\xd1\x82\xd0\xbe\xd0\xb4";
const std::string kCp1251Method = "\xec\xe5\xf2\xee\xe4";

TEST(JsonRpcParseTest, RequestDecodedByTheCharset) {
    for (const CharsetCase& c : kCharsetCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.type, c.type + std::wcslen(c.type)));
        const std::string body =
            "{\"method\":\"" + (c.utf8 ? kUtf8Method : kCp1251Method) + "\",\"id\":\"x\"}";
        std::wstring method;
        AnyValue id;
        Request(body, c.type, method, &id);
        EXPECT_EQ(method, L"метод");
        EXPECT_EQ(id, AnyValue(L"x"));
        // The other encoding's bytes give other letters, not an error.
        const std::string other = "{\"method\":\"" + (c.utf8 ? kCp1251Method : kUtf8Method) + "\"}";
        if (c.utf8) {
            // The Windows-1251 bytes are malformed as UTF-8: 0xEC opens a three-byte sequence, but
            // 0xE5 is no continuation byte. In the other direction each UTF-8 byte maps to some
            // character, so only the text differs.
            EXPECT_THROW(Request(other, c.type, method, nullptr), ParseError);
        } else {
            Request(other, c.type, method, nullptr);
            EXPECT_NE(method, L"метод");
        }
    }
}

TEST(JsonRpcParseTest, ResponseDecodedByTheCharset) {
    for (const CharsetCase& c : kCharsetCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.type, c.type + std::wcslen(c.type)));
        const std::string body = "{\"result\":\"" + (c.utf8 ? kUtf8Method : kCp1251Method) + "\"}";
        // Form 0 is the pointer-and-size overload, form 1 lower-cases the type, and form 2 claims
        // it is lower-case already. Form 2 still decodes the mixed-case types correctly, because
        // the charset lookup ignores case by itself.
        for (int form = 0; form < 3; ++form) {
            bool isError = false;
            std::unique_ptr<IObjectReader> reader;
            if (form == 0) {
                reader = JsonParseResponse(body.data(), body.size(), StringView(c.type), isError);
            } else {
                // The byte-string form, lower-casing the content type first or not.
                reader.reset(JsonParseResponse(body, c.type, isError, form == 2));
            }
            std::wstring result;
            (*reader)[L"result"]->Read(result);
            EXPECT_EQ(result, L"метод") << form;
            EXPECT_FALSE(isError);
        }
    }
}

TEST(JsonRpcParseTest, RequestIdKinds) {
    struct Case {
        const char* id;
        AnyValue expected;
    };
    // The largest unsigned 64-bit value does not fit a signed one, so it is stored as unsigned
    // long; it is expected to equal -1, the same 64 bits read as signed.
    const Case cases[] = {
        {"", AnyValue()},
        {",\"id\":null", AnyValue()},
        {",\"id\":-3", AnyValue(-3L)},
        {",\"id\":18446744073709551615", AnyValue(-1L)},
        {",\"id\":\"abc\"", AnyValue(L"abc")},
    };
    for (const Case& c : cases) {
        std::wstring method;
        // Starts as 99 so that an absent or null id is seen to overwrite the old value with null.
        AnyValue id = 99L;
        Request(std::string("{\"method\":\"m\"") + c.id + "}", kUtf8, method, &id);
        EXPECT_EQ(id, c.expected) << c.id;
    }
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"id\":1.5}"), L"Invalid request id type.");
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"id\":[1]}"), L"Invalid request id type.");
    // The same bad id passes when the caller asks for no id.
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"id\":1.5}", false), L"");
}

TEST(JsonRpcParseTest, RequestParamsBecomeAnObject) {
    struct Case {
        const char* body;
        const wchar_t* lastMember;
    };
    // A replaced or added params goes last. In the second body, removing the array moves id into
    // its place, giving id, method, params. In the fourth, params is already an object and nothing
    // moves, so method stays last.
    const Case cases[] = {
        {"{\"method\":\"m\"}", L"params"},
        {"{\"params\":[1,2],\"method\":\"m\",\"id\":1}", L"params"},
        {"{\"params\":null,\"method\":\"m\"}", L"params"},
        {"{\"params\":{\"a\":1},\"method\":\"m\"}", L"method"},
    };
    for (const Case& c : cases) {
        std::wstring method;
        const auto reader = Request(c.body, kUtf8, method, nullptr);
        EXPECT_EQ((*reader)[L"params"]->Type(), IObjectReader::Object) << c.body;
        std::wstring last;
        reader->IterateObject(
            [&](const StringView& name, const IObjectReader&) { last = name.to_string(); });
        EXPECT_EQ(last, c.lastMember) << c.body;
    }
    // A string is refused, not replaced as null and arrays are.
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"params\":\"p\"}"),
              L"parameters field must be an object");
}

// Making "params" an object moves the root's members (the last one into the gap of a removed
// "params", all of them when the members grow): their numbers still read as they were written.
TEST(JsonRpcParseTest, RequestMembersKeepTheirNumbersTextWhenParamsIsReplaced) {
    // It has 21 significant digits, more than a double keeps, so only the kept text can give it
    // back.
    const std::string amount = "12345678901234567890.5";
    // Members enough to fill a block of the document's memory of their own, which then
    // cannot grow where it is.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
    // Each body moves the members differently. With no params, one is only added. In the third, x
    // itself moves into the gap left by params; in the fifth, y does. The fourth also drops the
    // text kept for 2.50 inside the removed array. In the last, params is an object, so nothing
    // moves and the nested z must keep its text too.
    const std::string body[] = {
        "{\"method\":\"m\",\"x\":" + amount + many + ",\"y\":1.50}",
        "{\"method\":\"m\",\"params\":null,\"x\":" + amount + many + ",\"y\":1.50}",
        "{\"method\":\"m\",\"params\":null,\"x\":" + amount + "}",
        "{\"params\":[1.25,2.50],\"method\":\"m\",\"x\":" + amount + "}",
        "{\"x\":" + amount + ",\"method\":\"m\",\"params\":null,\"y\":1.50}",
        "{\"method\":\"m\",\"x\":" + amount + ",\"y\":1.50}",
        "{\"x\":" + amount + ",\"method\":\"m\",\"y\":1.50,\"params\":{\"z\":" + amount + "}}",
    };
    for (const std::string& b : body) {
        SCOPED_TRACE(b.substr(0, 80));
        std::wstring method;
        const auto reader = Request(b, kUtf8, method, nullptr);
        std::wstring text;
        (*reader)[L"x"]->ReadString(text);
        EXPECT_EQ(text, L"12345678901234567890.5");
        if (reader->HasMember(L"y")) {
            (*reader)[L"y"]->ReadString(text);
            // The double alone would read as 1.5; the trailing zero shows that the text was kept.
            EXPECT_EQ(text, L"1.50");
        }
        const auto params = (*reader)[L"params"];
        if (params->HasMember(L"z")) {
            (*params)[L"z"]->ReadString(text);
            EXPECT_EQ(text, L"12345678901234567890.5");
        }
    }
}

TEST(JsonRpcParseTest, RequestErrorsInTheirOrder) {
    // The fourth body has a bad protocol and bad params, and the protocol is reported because it
    // is read first. In the nested body, 23 characters precede the brackets and the root object
    // uses one level, so the 512th bracket, at index 534, is refused with offset 535.
    const std::pair<std::string, std::wstring> cases[] = {
        {"[1]", L"method field not found"},
        {"{\"protocol\":\"x\"}", L"method field not found"},
        {"{\"method\":1}", L"method field should be string"},
        {"{\"method\":\"m\",\"protocol\":\"x\",\"params\":1}", L"Invalid procotol argument type!"},
        {"", L"Parse error (offset 0): The document is empty."},
        {"{\"method\":\"\xff\"}", L"Error while decoding the request"},
        {"{\"method\":\"m\",\"params\":" + std::string(600, '[') + std::string(600, ']') + "}",
         L"Parse error (offset 535): Terminate parsing due to Handler error."},
    };
    for (const auto& [body, message] : cases) EXPECT_EQ(RequestError(body), message) << body;
}

TEST(JsonRpcParseTest, RequestProtocol) {
    std::wstring method;
    EXPECT_EQ(
        Request("{\"method\":\"m\",\"protocol\":4}", kUtf8, method, nullptr)->ProtocolVersion(), 4);
    // A request takes no protocol argument, and one that names none gets 1.
    EXPECT_EQ(Request("{\"method\":\"m\"}", kUtf8, method, nullptr)->ProtocolVersion(), 1);
}

TEST(JsonRpcParseTest, Responses) {
    struct Case {
        const char* body;
        bool isError;
        const wchar_t* failure;
    };
    // A result outranks an error, and an error member counts even when its value is null. The
    // failing bodies leave the flag as it was. A null failure means that the body must parse.
    const Case cases[] = {
        {"{\"result\":1,\"error\":2}", false, nullptr},
        {"{\"error\":null}", true, nullptr},
        {"{\"error\":{\"code\":1}}", true, nullptr},
        {"[]", false, L"The response is not a json object."},
        {"{\"id\":1}", false, L"The response has neither result nor error members."},
        {"", false, L"Parse error (offset 0): The document is empty."},
        {"{\"result\":\"\xff\"}", false, L"Error while decoding the response"},
    };
    for (const Case& c : cases) {
        bool isError = false;
        const std::wstring message = test::ThrownMessage(
            [&] { JsonParseResponse(c.body, std::strlen(c.body), StringView(kUtf8), isError); });
        EXPECT_EQ(message, c.failure ? c.failure : L"") << c.body;
        EXPECT_EQ(isError, c.isError) << c.body;
    }
    bool isError = false;
    // The byte-string form lower-cases the content type first unless told it is lower-case;
    // a multipart type in capitals is found only after that.
    const std::string multipart =
        "--b\r\nContent-Disposition: form-data; name=\""
        "\xd0\x97\xd0\xb0\xd0\xbf\xd1\x80\xd0\xbe\xd1\x81"  // "Запрос"
        "\"\r\n\r\n{\"result\":1}\r\n--b--\r\n";
    // The raw result belongs to the caller, so it is deleted at once.
    EXPECT_NO_THROW(
        delete JsonParseResponse(multipart, L"MULTIPART/form-data; boundary=b", isError, false));
    // Left in capitals, the type is not recognised as multipart, so the whole body is parsed as
    // plain JSON and fails on its leading dashes.
    EXPECT_THROW(
        delete JsonParseResponse(multipart, L"MULTIPART/form-data; boundary=b", isError, true),
        ParseError);
}

}  // namespace
}  // namespace ovra::rpc
