/*
 * Checks that the session id reaches requests and clients as header and cookie, that nothing
 * changes without a session, and that a registered authorization replaces the default only during
 * its item's lifetime. Sessions are set up on short-lived threads; the client test also sends a
 * real request to the test server's echo page.
 */
#include "communication/async_http/http_authorize.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "base/http/context.h"
#include "base/http/session.h"
#include "communication/async_http/client_test_support.h"
#include "communication/client/http_client.h"

namespace ovra::communication {
namespace {

using async_http::test::Holds;
using async_http::test::HttpUrl;

// Runs the body on a new thread whose call context carries the session id (none when null),
// so that no other test sees it.
void WithSession(const wchar_t* id, const std::function<void()>& body) {
    // The context is local to the thread, so Pop must come before it goes out of scope. An
    // exception leaving the body would end the process, as it does for any std::thread.
    std::thread thread([&] {
        BaseContext context;
        Session::Push(context);
        if (id) Session::Set(0, id);
        body();
        Session::Pop();
    });
    // Joining before the return lets the bodies capture the test's locals by reference.
    thread.join();
}

// The marker text keeps a missing header distinct from one with an empty value.
std::wstring HeaderOf(const HttpHeaders& headers, const wchar_t* name) {
    auto value = headers.TryGet(name);
    return value ? value->to_string() : L"<absent>";
}

TEST(HttpAuthorizeTest, RequestGetsTheSessionOnlyWhenThereIsOne) {
    // Nothing is sent in this test; the URL only selects the cookies.
    const std::wstring url = L"https://127.0.0.1:9/api";
    const struct {
        const wchar_t* id;
        std::wstring header;
        std::optional<std::wstring> cookie;
    } cases[] = {
        {nullptr, L"old", std::nullopt},
        {L"s-42", L"s-42", L"s-42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id ? "with a session" : "without a session");
        async_http::Request request(url);
        // The old value shows both sides: without a session it stays, with one it is replaced by
        // "s-42". X-Other shows that the remaining headers survive the copy.
        request.headers.Add(L"X-OVRASessionID", L"old");
        request.headers.Add(L"X-Other", L"kept");
        WithSession(c.id, [&] { CurrentHttpAuthorize().Authorize(request); });
        EXPECT_EQ(HeaderOf(request.headers, L"X-OVRASessionID"), c.header);
        EXPECT_EQ(HeaderOf(request.headers, L"X-Other"), L"kept");
        EXPECT_EQ(request.cookies.GetValue(url, L"sid"), c.cookie);
    }
}

TEST(HttpAuthorizeTest, ClientSendsTheSessionWithItsNextRequests) {
    HTTPClient client(L"AuthorizeTest/1.0");
    const std::wstring url = HttpUrl(L"/echo");
    WithSession(L"abc-1", [&] { CurrentHttpAuthorize().Authorize(url, &client); });
    std::ostringstream echo;
    // The thread with the session has ended by now, so the id in the echo can only come from what
    // the client itself stored.
    ASSERT_EQ(client.Get(url, echo), HttpStatus::Ok);
    EXPECT_TRUE(Holds(echo.str(), "X-OVRASessionID: abc-1")) << echo.str();
    EXPECT_NE(echo.str().find("sid=abc-1"), std::string::npos) << echo.str();

    HTTPClient untouched(L"AuthorizeTest/1.0");
    WithSession(nullptr, [&] { CurrentHttpAuthorize().Authorize(url, &untouched); });
    EXPECT_EQ(untouched.Headers().Count(), 0u);
    std::wstring value;
    EXPECT_FALSE(untouched.GetCookie(url, L"sid", value));
}

// Ignores the session and leaves a header that the default authorization never sets, which shows
// whose code ran.
struct Marking : HttpAuthorize {
    void Authorize(async_http::Request& request) const override {
        request.headers.Add(L"X-Marked", L"yes");
    }
};

TEST(HttpAuthorizeTest, ProgramAuthorizationTakesOverWhileRegistered) {
    async_http::Request request(L"http://127.0.0.1:9/");
    {
        // The item registers Marking for this block only; its destructor puts the default back in
        // force.
        Factory::TemplateItem<HttpAuthorize, Marking> item(GetHttpAuthorizeFactory());
        CurrentHttpAuthorize().Authorize(request);
    }
    EXPECT_EQ(HeaderOf(request.headers, L"X-Marked"), L"yes");
    async_http::Request plain(L"http://127.0.0.1:9/");
    // Run without a session, the default changes nothing, so an absent header means that Marking
    // is no longer used.
    WithSession(nullptr, [&] { CurrentHttpAuthorize().Authorize(plain); });
    EXPECT_EQ(HeaderOf(plain.headers, L"X-Marked"), L"<absent>");
}

}  // namespace
}  // namespace ovra::communication
