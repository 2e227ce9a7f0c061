// Redirects followed by the engine: the budget, the policy, methods and bodies across hops,
// cookies, and what a hop may never carry: a downgrade to clear text, or the first host's
// credentials to another host.
#include <gtest/gtest.h>

#include "base/config/config_test_support.h"
#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"
#include "communication/client/http_status_codes.h"
#include "communication/client/parsed_url.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::Body;
using test::HttpsUrl;
using test::HttpUrl;
using test::MakeRequest;
using test::Narrow;

// Percent-encodes the characters that would end or split a query value, so a whole URL can travel
// inside one parameter: L"/status?code=200" becomes L"%2Fstatus%3Fcode%3D200". Everything else
// passes unchanged, including '%', so an escape already in the target is not encoded a second
// time.
std::wstring Encoded(const std::wstring& url) {
    std::wstring out;
    for (wchar_t c : url) {
        if (c == L':' || c == L'/' || c == L'?' || c == L'=' || c == L'&') {
            // Room for '%', two hex digits and the terminator. The characters let in here are all
            // ASCII, so two digits are enough: ':' gives %3A.
            wchar_t buffer[4];
            swprintf(buffer, 4, L"%%%02X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// The flag https picks the scheme of the first hop only; the target brings its own scheme and
// host, or is relative. That is how the cases below cross from one scheme to the other.
std::wstring RedirectTo(const std::wstring& target, int code = 302, bool https = false) {
    const std::wstring path =
        L"/redirect?code=" + std::to_wstring(code) + L"&to=" + Encoded(target);
    return https ? HttpsUrl(path) : HttpUrl(path);
}

class RefusingPolicy : public IRedirectPolicy {
public:
    RedirectDecision Check(StringView, StringView) override { return RedirectDecision::Refuse; }
};

class ClientRedirectTest : public ::testing::Test {
protected:
    // gtest runs this even when an ASSERT has left the test body early, so the reset store is what
    // the next test meets.
    void TearDown() override { testing::ResetStore(); }
    // gtest builds a new fixture for each test, so the cases of one test share this client but two
    // tests never do.
    Client client_{L"ovra-test"};
};

TEST_F(ClientRedirectTest, RedirectsEndAsTheirOutcomeSays) {
    struct Case {
        const char* name;
        std::wstring url;
        HttpStatus status;
        std::wstring errorText;
        std::string body;
        // Counts the URLs really requested, the first one included and a refused target left out.
        // /chain/9 gives 1 + 9 = 10; /chain/10 also gives 10, because its tenth redirect is over
        // the limit and is not followed.
        std::size_t visited;
    };
    // The refusal texts expect query values and user info masked as ***, while scheme, host and
    // path stay readable.
    const Case cases[] = {
        {"nine hops", HttpUrl(L"/chain/9"), HttpStatus::Ok, L"", "end of chain", 10},
        {"ten hops", HttpUrl(L"/chain/10"), HttpStatus::TooManyRedirects,
         L"Redirect limit exceeded.", "", 10},
        {"loop", HttpUrl(L"/loop"), HttpStatus::TooManyRedirects, L"Redirect limit exceeded.", "",
         10},
        {"relative, 301", RedirectTo(L"/status?code=200", 301), HttpStatus::Ok, L"", "status 200",
         2},
        {"other host, 307", RedirectTo(HttpUrl(L"/status?code=201", L"localhost"), 307),
         HttpCodeToStatus(201), L"", "status 201", 2},
        {"http to https", RedirectTo(HttpsUrl(L"/status?code=200")), HttpStatus::Ok, L"",
         "status 200", 2},
        {"308 is final", HttpUrl(L"/redirect?code=308&to=/status"), HttpCodeToStatus(308), L"",
         "redirect body", 1},
        {"no location", HttpUrl(L"/redirect?code=302"), HttpStatus::TransportError,
         L"Redirect url is empty.", "", 1},
        {"https to http", RedirectTo(HttpUrl(L"/status?code=200"), 302, true),
         HttpStatus::RedirectRefused, L"Cannot follow redirect url " + HttpUrl(L"/status?code=***"),
         "", 1},
        // The refusal is logged and shown: the target's password stays out of it.
        {"https to http with a password",
         RedirectTo(HttpUrl(L"/status?code=200", L"bob:REDIRPW1@127.0.0.1"), 302, true),
         HttpStatus::RedirectRefused,
         L"Cannot follow redirect url " + HttpUrl(L"/status?code=***", L"***@127.0.0.1"), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Response response = Await(client_.Get(MakeRequest(c.url), 0));
        EXPECT_EQ(response.status, c.status) << Narrow(response.errorText);
        EXPECT_EQ(response.errorText, c.errorText);
        EXPECT_EQ(Body(response), c.body);  // a redirect's own body is never kept
        EXPECT_EQ(response.visitedUrls.size(), c.visited);
        // The list starts with the URL exactly as asked for, with the encoded target still in its
        // query.
        EXPECT_EQ(response.visitedUrls.front(), c.url);
    }
}

TEST_F(ClientRedirectTest, PolicyStopsOrRefuses) {
    const std::wstring url = RedirectTo(L"/status?code=200");
    {
        auto request = MakeRequest(url);
        // With following switched off, the 302 itself is the final response: its status, Location
        // header and reason phrase reach the caller.
        request->settings->SetDisableAutoRedirect();
        Response response = Await(client_.Get(std::move(request), 0));
        EXPECT_EQ(response.status, HttpCodeToStatus(302));
        // The body is empty although the redirect was not followed, unlike the 308 above, which
        // arrives with its "redirect body".
        EXPECT_EQ(Body(response), "");
        EXPECT_TRUE(response.headers.IsSet(StringView(L"Location")));
        EXPECT_EQ(response.reasonPhrase, std::optional<std::wstring>(L"Found"));
    }
    {
        auto request = MakeRequest(url);
        request->settings->SetRedirectPolicy(std::make_shared<RefusingPolicy>());
        Response response = Await(client_.Get(std::move(request), 0));
        EXPECT_EQ(response.status, HttpStatus::RedirectRefused);
        // The target was given as a relative path; the message shows it resolved against the first
        // host, with the query value masked.
        EXPECT_EQ(response.errorText,
                  L"Cannot follow redirect url " + HttpUrl(L"/status?code=***"));
    }
}

// A 303 turns the POST into a GET without a body, while 302 and 307 repeat the POST with its body.
// Both body sizes are tried because a large one has to be read from its start again for the second
// hop.
TEST_F(ClientRedirectTest, MethodAndBodyAcrossHops) {
    const std::string small = "hello";
    const std::string large = test::Pattern(6 * 1024 * 1024);  // streamed, not from memory
    struct Case {
        int code;
        const std::string* body;
        const char* method;
        std::size_t length;
    };
    const Case cases[] = {
        {303, &small, "GET", 0},  {307, &small, "POST", 5},
        {302, &small, "POST", 5}, {307, &large, "POST", large.size()},
        {303, &large, "GET", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " with " + std::to_string(c.body->size()));
        auto request = MakeRequest(RedirectTo(L"/echo", c.code));
        // The view points into small or large, which outlive the Await below.
        request->SetData(ArrayView<char>(c.body->data(), c.body->size()));
        Response response = Await(client_.Post(std::move(request), 0));
        ASSERT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
        const std::string echo = Body(response);
        const std::string head =
            "METHOD " + std::string(c.method) + "\nLENGTH " + std::to_string(c.length) + "\n";
        // Only the start of the echo is compared, for example "METHOD POST\nLENGTH 5\n", as more
        // text follows it. The failure message is cut to 40 characters because the echo can hold 6
        // MiB.
        EXPECT_EQ(echo.compare(0, head.size(), head), 0) << echo.substr(0, 40);
        // The body sent again is the whole body from its start.
        if (c.length != 0) {
            // The echoed body begins after the first blank line, and the 2 skips its two newlines.
            // EXPECT_TRUE around == keeps a mismatch from printing megabytes.
            EXPECT_TRUE(echo.substr(echo.find("\n\n") + 2) == *c.body);
        }
    }
}

// Lets the echo be searched whatever the case of its header names. Values are lowered too, so
// search texts must be in lower case. The cast to unsigned char is needed because std::tolower is
// undefined for negative values other than EOF.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(ClientRedirectTest, CredentialsStayWithTheFirstHost) {
    struct Case {
        const char* name;
        const wchar_t* host;
        bool kept;
    };
    for (const Case& c :
         {Case{"same host", L"127.0.0.1", true}, Case{"other host", L"localhost", false}}) {
        SCOPED_TRACE(c.name);
        const std::wstring url = RedirectTo(HttpUrl(L"/echo", c.host));
        auto headers = MakeRequest(url);
        headers->headers.Add(StringView(L"Authorization"), StringView(L"Bearer secret"));
        headers->headers.Add(StringView(L"Proxy-Authorization"), StringView(L"Basic cHJveHk="));
        headers->headers.Add(StringView(L"Cookie"), StringView(L"manual=1"));
        // The control header: it must arrive at both hosts, which shows that the echo lists
        // request headers and that a missing credential was withheld on purpose.
        headers->headers.Add(StringView(L"X-Other"), StringView(L"kept"));
        Response first = Await(client_.Get(std::move(headers), 0));
        ASSERT_EQ(first.status, HttpStatus::Ok);
        const std::string echo = Lower(Body(first));
        EXPECT_NE(echo.find("x-other: kept"), std::string::npos) << echo;
        // Comparing presence with kept checks both directions: lost on the same host fails as much
        // as leaked to the other.
        EXPECT_EQ(echo.find("bearer secret") != std::string::npos, c.kept) << echo;
        EXPECT_EQ(echo.find("proxy-authorization") != std::string::npos, c.kept) << echo;
        EXPECT_EQ(echo.find("manual=1") != std::string::npos, c.kept) << echo;

        // Cookies of the jar: one without a domain (it would match any host) and one of the
        // first host.
        auto jar = MakeRequest(url);
        jar->cookies.Set(L"unscoped", Cookie());
        jar->cookies.Set(HttpUrl(L"/"), L"scoped", L"first");
        Response second = Await(client_.Get(std::move(jar), 0));
        ASSERT_EQ(second.status, HttpStatus::Ok);
        const std::string cookies = Lower(Body(second));
        EXPECT_EQ(cookies.find("unscoped=") != std::string::npos, c.kept) << cookies;
        // The value is part of the search text because "scoped=" alone would also be found inside
        // "unscoped=".
        EXPECT_EQ(cookies.find("scoped=first") != std::string::npos, c.kept) << cookies;
    }
}

// Here the caller adds no header: the client itself makes the Basic Authorization header from the
// server options, and it must obey the same host rule.
TEST_F(ClientRedirectTest, ServerCredentialsAreNotSentToAnotherHost) {
    for (const wchar_t* host : {L"127.0.0.1", L"localhost"}) {
        SCOPED_TRACE(Narrow(host));
        auto request = MakeRequest(RedirectTo(HttpUrl(L"/echo", host)));
        request->settings->serverOptions->username = std::wstring(L"bob");
        request->settings->serverOptions->password = std::wstring(L"secret");
        Response response = Await(client_.Get(std::move(request), 0));
        ASSERT_EQ(response.status, HttpStatus::Ok);
        const bool sent = Lower(Body(response)).find("authorization: basic") != std::string::npos;
        // The wrap in std::wstring compares characters; two bare pointers would compare addresses.
        EXPECT_EQ(sent, std::wstring(host) == L"127.0.0.1");
    }
}

TEST_F(ClientRedirectTest, CookiesOfARedirectGoWithTheNextHop) {
    // Written out by hand because RedirectTo has no cookie parameter. The cookie value decodes to
    // "hop=one; Path=/".
    auto request =
        MakeRequest(HttpUrl(L"/redirect?code=302&to=/echo&cookie=hop%3Done%3B%20Path%3D/"));
    Response response = Await(client_.Get(std::move(request), 0));
    ASSERT_EQ(response.status, HttpStatus::Ok);
    EXPECT_NE(Lower(Body(response)).find("cookie: hop=one"), std::string::npos);
    // The cookie is also handed to the caller in the final response, though an intermediate hop
    // set it.
    EXPECT_EQ(response.cookies.GetValue(HttpUrl(L"/"), L"hop"),
              std::optional<std::wstring>(L"one"));
}

}  // namespace
}  // namespace ovra::communication::async_http
