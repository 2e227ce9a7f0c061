#include "rpc/json_rpc_parse.h"

#include <gtest/gtest.h>

#include "base/text/encoding.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

const wchar_t kUtf8[] = L"application/json; charset=utf-8";

std::unique_ptr<IObjectReader> Request(const std::string& body, const std::wstring& type,
                                       std::wstring& method, AnyValue* id) {
    return JsonParseRequest(ArrayView<char>(body.data(), body.size()), StringView(type), method,
                            id);
}

std::wstring RequestError(const std::string& body, bool with_id = true) {
    std::wstring method;
    AnyValue id;
    return test::ThrownMessage([&] { Request(body, kUtf8, method, with_id ? &id : nullptr); });
}

TEST(JsonRpcParseTest, RequestInUtf8AndWindows1251) {
    // "метод" in UTF-8 and in Windows-1251.
    const std::string utf8 = "{\"method\":\"\xd0\xbc\xd0\xb5\xd1\x82\xd0\xbe\xd0\xb4\",\"id\":5}";
    const std::string cp1251 = "{\"method\":\"\xec\xe5\xf2\xee\xe4\",\"id\":\"x\"}";
    std::wstring method;
    AnyValue id;
    Request(utf8, kUtf8, method, &id);
    EXPECT_EQ(method, L"метод");
    EXPECT_EQ(id, AnyValue(5L));
    for (const std::wstring type : {L"", L"application/json; charset=UTF-8", L"text/plain"}) {
        Request(cp1251, type, method, &id);
        EXPECT_EQ(method, L"метод") << type;
        EXPECT_EQ(id, AnyValue(L"x"));
    }
    // The same UTF-8 bytes read as Windows-1251 give other letters, not an error.
    Request(utf8, L"application/json; charset=UTF-8", method, &id);
    EXPECT_NE(method, L"метод");
}

TEST(JsonRpcParseTest, RequestIdKinds) {
    struct Case {
        const char* id;
        AnyValue expected;
    };
    const Case cases[] = {
        {"", AnyValue()},
        {",\"id\":null", AnyValue()},
        {",\"id\":-3", AnyValue(-3L)},
        {",\"id\":18446744073709551615", AnyValue(-1L)},
        {",\"id\":\"abc\"", AnyValue(L"abc")},
    };
    for (const Case& c : cases) {
        std::wstring method;
        AnyValue id = 99L;
        Request(std::string("{\"method\":\"m\"") + c.id + "}", kUtf8, method, &id);
        EXPECT_EQ(id, c.expected) << c.id;
    }
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"id\":1.5}"), L"Invalid request id type.");
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"id\":[1]}"), L"Invalid request id type.");
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"id\":1.5}", false), L"");
}

TEST(JsonRpcParseTest, RequestParamsBecomeAnObject) {
    struct Case {
        const char* body;
        const wchar_t* lastMember;
    };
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
    EXPECT_EQ(RequestError("{\"method\":\"m\",\"params\":\"p\"}"),
              L"parameters field must be an object");
}

// Making "params" an object moves the root's members (the last one into the gap of a removed
// "params", all of them when the members grow): their numbers still read as they were written.
TEST(JsonRpcParseTest, RequestMembersKeepTheirNumbersTextWhenParamsIsReplaced) {
    const std::string amount = "12345678901234567890.5";
    // Members enough to fill a block of the document's memory of their own, which then
    // cannot grow where it is.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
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
    EXPECT_EQ(Request("{\"method\":\"m\"}", kUtf8, method, nullptr)->ProtocolVersion(), 1);
}

TEST(JsonRpcParseTest, Responses) {
    struct Case {
        const char* body;
        bool isError;
        const wchar_t* failure;
    };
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
    // The byte-string form lower-cases the content type first unless told it is lower-case.
    const std::string cyrillic = "{\"result\":\"\xd0\x96\"}";
    std::unique_ptr<IObjectReader> reader(
        JsonParseResponse(cyrillic, L"application/json; charset=UTF-8", isError, false));
    std::wstring result;
    (*reader)[L"result"]->Read(result);
    EXPECT_EQ(result, L"Ж");
    reader.reset(JsonParseResponse(cyrillic, L"application/json; charset=UTF-8", isError, true));
    (*reader)[L"result"]->Read(result);
    EXPECT_NE(result, L"Ж");
}

}  // namespace
}  // namespace ovra::rpc
