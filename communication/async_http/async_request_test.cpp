/*
 * Exercises a request without any server: the tests build an AsyncRequest, call its libcurl
 * callbacks, helper functions, Advance or Abort directly, and then look at its fields or at the
 * response handed to the callback. MakeAsyncRequest covers the cases that need no answer, since it
 * passes no callback; tests that check an answer construct the request themselves. Where one
 * function has many inputs, a table of cases holds the input next to the expected result.
 */
#include "communication/async_http/async_request.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/config/config_test_support.h"
#include "communication/async_http/curl_worker.h"
#include "communication/async_http/response_delivery.h"
#include "communication/async_http/shared_response_stream.h"
#include "communication/client/internet_proxy.h"

namespace ovra::communication {
namespace {

// Fills in a string stream when no sink is given, except with BODY_DATA, where the null sink is
// passed on. Settings are set on each request built here, so a test of missing settings can't use
// this helper.
std::unique_ptr<AsyncRequest> MakeAsyncRequest(async_http::RequestOptions options = 0,
                                               std::unique_ptr<std::iostream> sink = nullptr,
                                               async_http::Settings settings = {}) {
    auto request = std::make_unique<async_http::Request>(L"http://127.0.0.1:1/");
    request->SetSettings(std::move(settings));
    if (!sink && !(options & async_http::BODY_DATA)) sink = std::make_unique<std::stringstream>();
    return std::make_unique<AsyncRequest>(L"agent", std::move(request), GET, std::move(sink),
                                          nullptr, nullptr, log::ThreadContext::Get(), nullptr,
                                          options, std::weak_ptr<async_http::CurlWorker>());
}

// Hands over one line as libcurl does, as size times count bytes through a mutable pointer, hence
// the copy. A return value other than the byte count would tell libcurl to fail the transfer. The
// helper returns void because ASSERT_EQ leaves the function with a plain return.
void Header(AsyncRequest& request, const std::string& line) {
    std::string copy = line;
    ASSERT_EQ(AsyncRequest::OnHeader(copy.data(), 1, copy.size(), &request), copy.size());
}

TEST(AsyncRequestTest, StatusLinesAndHeadersAreParsed) {
    struct Case {
        std::vector<std::string> lines;
        // Nothing means the status line ended right after the code; an empty string means a space
        // followed the code but no phrase did.
        std::optional<std::wstring> reason;
        std::wstring name;
        std::wstring value;
    };
    // The first case also shows trimming: two spaces before "text/plain" and one after it are gone
    // from the value. In the X-Name case the byte 0xff is not valid UTF-8 and becomes U+FFFD; the
    // literals are split there so that the "b" isn't read as another hex digit.
    const Case cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "Content-Type:  text/plain \r\n", "\r\n"},
         L"OK",
         L"Content-Type",
         L"text/plain"},
        {{"HTTP/1.1 200\r\n"}, std::nullopt, L"", L""},
        {{"HTTP/1.1 200 \r\n"}, L"", L"", L""},
        // Each status line starts a response afresh: one libcurl answered itself or an
        // informational one leaves neither its phrase nor its headers.
        {{"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Digest\r\n", "\r\n",
          "HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n"},
         L"OK",
         L"WWW-Authenticate",
         L""},
        {{"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200\r\n"}, std::nullopt, L"", L""},
        {{"HTTP/1.1 200 OK\r\n",
          "X-Name: a\xff"
          "b\r\n"},
         L"OK",
         L"X-Name",
         L"a\xFFFD"
         L"b"},
        {{"HTTP/2 204 Тест\r\n"}, L"Тест", L"", L""},
    };
    for (const Case& c : cases) {
        // A fresh request for each case, so no phrase or header is left from the case before.
        auto request = MakeAsyncRequest();
        for (const std::string& line : c.lines) Header(*request, line);
        EXPECT_EQ(request->reasonPhrase, c.reason) << c.lines[0];
        if (!c.name.empty()) {
            // An absent header reads as an empty view here, which is how the 401 case checks that
            // WWW-Authenticate is gone.
            EXPECT_EQ(request->responseHeaders.TryGet(StringView(c.name)).value_or(StringView()),
                      StringView(c.value));
        }
    }
    // With no request to write to, the callback reports 0 of 5 bytes taken, which libcurl treats
    // as an error.
    EXPECT_EQ(AsyncRequest::OnHeader(nullptr, 1, 5, nullptr), 0u);
}

// Statuses are compared as plain numbers, so renumbering HttpStatus fails this test even when the
// mapping itself is unchanged.
TEST(AsyncRequestTest, CurlResultsMapToStatuses) {
    const std::pair<CURLcode, int> cases[] = {
        {CURLE_OK, 37},
        {CURLE_UNSUPPORTED_PROTOCOL, 2},
        {CURLE_URL_MALFORMAT, 2},
        {CURLE_FAILED_INIT, 1},
        {CURLE_COULDNT_RESOLVE_HOST, 3},
        {CURLE_COULDNT_CONNECT, 3},
        {CURLE_SSL_CONNECT_ERROR, 3},
        {CURLE_REMOTE_ACCESS_DENIED, 11},
        {CURLE_PARTIAL_FILE, 34},
        {CURLE_OPERATION_TIMEDOUT, 33},
        {CURLE_SEND_ERROR, 5},
        {CURLE_ABORTED_BY_CALLBACK, 8},
        {CURLE_RECV_ERROR, 7},
        {CURLE_HTTP2_STREAM, 7},
        {CURLE_WRITE_ERROR, 37},
    };
    for (const auto& [code, status] : cases) {
        EXPECT_EQ(static_cast<int>(CurlCodeToStatus(code)), status) << code;
    }
}

// Two optionals are nested: the outer one is empty when nothing is to be resolved beforehand, the
// inner one when no timeout is set. Plain settings thus give a filled outer with an empty inner, a
// timeout of 1500 gives 1500 inside, and a proxy, even a default one, empties the outer.
TEST(AsyncRequestTest, PreResolutionOnlyWithoutProxy) {
    async_http::Settings plain;
    EXPECT_EQ(GetDomainResolveTimeout(L"http://a.test/", plain),
              std::optional<std::optional<int>>(std::optional<int>()));
    plain.timeout = 1500;
    EXPECT_EQ(GetDomainResolveTimeout(L"http://a.test/", plain),
              std::optional<std::optional<int>>(1500));
    async_http::Settings proxied;
    proxied.proxy = InternetProxy();
    EXPECT_EQ(GetDomainResolveTimeout(L"http://a.test/", proxied), std::nullopt);
}

TEST(AsyncRequestTest, WriterFollowsTheOptions) {
    auto plain = MakeAsyncRequest(async_http::SHARED_STREAM);  // not a shared stream: as 0
    EXPECT_EQ(plain->deliveryFlags, 0u);
    auto shared = MakeAsyncRequest(async_http::SHARED_STREAM, CreateSharedResponseStream());
    EXPECT_EQ(shared->deliveryFlags, async_http::SHARED_STREAM);
    // BODY_DATA wins when both flags are given, and SHARED_STREAM is dropped.
    auto chunks = MakeAsyncRequest(async_http::BODY_DATA | async_http::SHARED_STREAM);
    EXPECT_EQ(chunks->deliveryFlags, async_http::BODY_DATA);
    // Ids grow by one with each request, so no other request may be created between these two.
    EXPECT_EQ(shared->id + 1, chunks->id);
}

// Built by hand because SetSettings must not be called. The answer is declared before the request,
// so the reference held by the callback stays valid for as long as the request lives.
TEST(AsyncRequestTest, BodyDataWithoutSettingsIsAnsweredWithTheError) {
    std::optional<async_http::Response> answer;
    AsyncRequest request(
        L"agent", std::make_unique<async_http::Request>(L"http://127.0.0.1:1/"), GET, nullptr,
        [&](async_http::Response response) { answer = std::move(response); }, nullptr,
        log::ThreadContext::Get(), nullptr, async_http::BODY_DATA,
        std::weak_ptr<async_http::CurlWorker>());
    // The answer arrives inside this call, which is why it can be checked on the next line without
    // waiting.
    request.Advance(false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, HttpStatus::TransportError);
    EXPECT_EQ(answer->errorText, L"async_http::Request: settings not set");
    EXPECT_EQ(request.state, AsyncRequest::State::Done);
}

TEST(AsyncRequestTest, ChunkSizesTheWrongWayRoundAreWarnedAbout) {
    // Has to exist before the request does, since the request is built and dropped in a single
    // statement and the warning comes within it.
    testing::LogCapture capture;
    async_http::Settings settings;
    settings.responseMinChunkSize = 3 * 1024 * 1024;
    settings.responseMaxChunkSize = 2 * 1024 * 1024;
    MakeAsyncRequest(async_http::BODY_DATA, nullptr, settings);
    EXPECT_TRUE(
        capture.Contains(L"min response chunk size is greater than max(3145728 >= 2097152)"));
}

// Without the header 11 bytes pass; once it says 11, a body of 11 still passes and one of 10
// throws.
TEST(AsyncRequestTest, ContentLengthMustMatchTheBody) {
    auto request = MakeAsyncRequest();
    HttpHeaders headers;
    EXPECT_NO_THROW(request->CheckContentLength(headers, 11));
    headers.Add(StringView(L"Content-Length"), StringView(L"11"));
    EXPECT_NO_THROW(request->CheckContentLength(headers, 11));
    EXPECT_THROW(request->CheckContentLength(headers, 10), Exception);
}

TEST(AsyncRequestTest, AbortBeforeAnyResponseAnswersConnectFailed) {
    std::optional<async_http::Response> answer;
    auto request = std::make_unique<async_http::Request>(L"http://127.0.0.1:1/");
    request->SetSettings(async_http::Settings());
    AsyncRequest pending(
        L"agent", std::move(request), GET, std::make_unique<std::stringstream>(),
        [&](async_http::Response response) { answer = std::move(response); }, nullptr,
        log::ThreadContext::Get(), nullptr, 0, std::weak_ptr<async_http::CurlWorker>());
    // The callback runs within Abort, on this thread, so the answer is there when the call
    // returns.
    pending.Abort();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, HttpStatus::ConnectFailed);
    EXPECT_EQ(pending.state, AsyncRequest::State::Done);
    pending.Abort();  // a second abort changes nothing
}

// libcurl seeks in the body when it has to send it again. CANTSEEK leaves it free to look for
// another way, while FAIL ends the transfer.
TEST(AsyncRequestTest, RequestBodyRewindsOnlyToItsStart) {
    auto request = MakeAsyncRequest();
    request->request->SetData(ArrayView<char>("body", 4));
    // Offset 0 is accepted for a body held in memory, but offset 2 is not, although it lies within
    // the 4 bytes.
    EXPECT_EQ(AsyncRequest::OnSeek(request.get(), 0, SEEK_SET), CURL_SEEKFUNC_OK);
    EXPECT_EQ(AsyncRequest::OnSeek(request.get(), 2, SEEK_SET), CURL_SEEKFUNC_CANTSEEK);
    EXPECT_EQ(AsyncRequest::OnSeek(nullptr, 0, SEEK_SET), CURL_SEEKFUNC_CANTSEEK);
    request->request->SetBodyData(BodyData());  // read forward only
    EXPECT_EQ(AsyncRequest::OnSeek(request.get(), 0, SEEK_SET), CURL_SEEKFUNC_FAIL);
}

TEST(AsyncRequestTest, ErrorTextComesFromTheRequestThenTheException) {
    // Derives from nothing, so neither a handler for Exception nor one for std::exception matches
    // it.
    struct Unknown {};
    struct Case {
        std::optional<std::wstring> text;
        std::exception_ptr error;
        std::optional<std::wstring> expected;
    };
    // A text that is set wins even when empty; only without one is the exception asked. With
    // neither, the result stays unset instead of becoming an empty string.
    const Case cases[] = {
        {L"own text", std::make_exception_ptr(Exception(-1, L"ignored")), L"own text"},
        {L"", std::make_exception_ptr(Exception(-1, L"ignored")), L""},
        {std::nullopt, std::make_exception_ptr(Exception(-1, L"ovra text")), L"ovra text"},
        {std::nullopt, std::make_exception_ptr(std::runtime_error("std text")), L"std text"},
        {std::nullopt, std::make_exception_ptr(Unknown()), L"Unknown exception"},
        {std::nullopt, nullptr, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeErrorText(c.text, c.error), c.expected);
}

}  // namespace
}  // namespace ovra::communication
