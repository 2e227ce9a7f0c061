// A response is the final answer alone: the answers before it in one transfer (a Digest
// challenge libcurl answers itself, an informational answer) and the hops of a redirect
// leave neither their headers, nor their reason phrase, nor their content coding on it.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::Body;
using test::HttpUrl;
using test::MakeRequest;
using test::Narrow;
using test::Pattern;

// The names of the headers, lower-cased, one blank between them, in the order they came.
std::string HeaderNames(const HttpHeaders& headers) {
    std::string names;
    headers.ForEach([&](const StringView& name, const StringView&) {
        if (!names.empty()) names += ' ';
        for (wchar_t c : name) names.push_back(static_cast<char>(std::tolower(c & 0x7f)));
    });
    return names;
}

class ClientFinalResponseTest : public ::testing::Test {
protected:
    Client client_{L"ovra-test/1.0"};
};

TEST_F(ClientFinalResponseTest, HeadersReasonAndCodingAreTheFinalAnswersOwn) {
    const std::string document = Pattern(300000);
    struct Case {
        const char* name;
        const wchar_t* path;
        bool digest;          // the request carries Digest credentials
        bool expect100;       // a POST that asks "Expect: 100-continue"
        const char* headers;  // the final answer's header names
        const char* body;     // null: the document
    };
    const Case cases[] = {
        {"a Digest challenge labelled gzip before a plain answer", L"/digest?n=300000&denied=gzip",
         true, false, "server date content-type content-length", nullptr},
        {"a plain Digest challenge before a gzip answer",
         L"/digest?n=300000&denied=plain&final=gzip", true, false,
         "server date content-type content-encoding content-length", nullptr},
        {"a Digest challenge labelled gzip before a gzip answer",
         L"/digest?n=300000&denied=gzip&final=gzip", true, false,
         "server date content-type content-encoding content-length", nullptr},
        {"a redirect to a Digest challenge before a plain answer",
         L"/redirect?cookie=hop%3D1&to=%2Fdigest%3Fn%3D300000%26denied%3Dgzip", true, false,
         "server date content-type content-length", nullptr},
        {"an informational answer with a link and a label", L"/interim?n=300000", false, false,
         "server date content-type content-length", nullptr},
        {"100 Continue before the answer to a POST", L"/echo", false, true,
         "server date content-length", "payload"},
    };
    for (const Case& c : cases) {
        for (RequestOptions options : {RequestOptions{0}, DECODED_BODY}) {
            SCOPED_TRACE(std::string(c.name) + (options ? ", asked decoded" : ""));
            auto request = MakeRequest(HttpUrl(c.path));
            if (c.digest) {
                request->settings->serverOptions->username = L"bob";
                request->settings->serverOptions->password = L"secret";
                request->settings->serverOptions->authMethod = ServerAuthOptions::kDigest;
            }
            Response response = [&] {
                if (!c.expect100) return Await(client_.Get(std::move(request), options));
                request->headers.Add(L"Expect", L"100-continue");
                request->SetStream(std::make_unique<std::istringstream>("payload"));
                return Await(client_.Post(std::move(request), options));
            }();
            EXPECT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
            if (response.status != HttpStatus::Ok) continue;
            EXPECT_EQ(response.reasonPhrase, std::optional<std::wstring>(L"OK"));
            EXPECT_EQ(HeaderNames(response.headers), c.headers);
            const std::string body = Body(response);
            if (c.body) {
                EXPECT_NE(body.find(std::string("\n\n") + c.body), std::string::npos) << body;
            } else {
                EXPECT_TRUE(body == document) << body.size() << " bytes";
            }
        }
    }
}

// The cookies an answer before the final one sets stay with the request, as a redirect's do.
TEST_F(ClientFinalResponseTest, AnEarlierAnswersCookiesStayWithTheRequest) {
    auto request = MakeRequest(HttpUrl(L"/digest?n=10&denied=gzip"));
    request->settings->serverOptions->username = L"bob";
    request->settings->serverOptions->authMethod = ServerAuthOptions::kDigest;
    Response response = Await(client_.Get(std::move(request), 0));
    ASSERT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
    EXPECT_FALSE(response.headers.IsSet(StringView(L"Set-Cookie")));
    EXPECT_EQ(response.cookies.GetValue(HttpUrl(L"/digest"), L"challenge").value_or(L""),
              L"issued");
}

}  // namespace
}  // namespace ovra::communication::async_http
