#include "libs/installer/implementation/stages/ovra_http_client.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>

#include "communication/async_http/test_http_server.h"
#include "communication/async_http/test_server_support.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/http_test_limits.h"

namespace ovra::zenkard {
namespace {

struct Outcome {
    bool finished = false;
    bool failed = false;
    std::string body;
    std::wstring failure;
};

class OvraHttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ovra::test::TestHttpServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }

    // Sends one request and waits for its completion; the flags are read inside the
    // callback, where they must already be final.
    Outcome Fetch(HttpReqOptions options) {
        std::promise<Outcome> done;
        std::shared_ptr<std::unique_ptr<IHttpRequest>> handle =
            std::make_shared<std::unique_ptr<IHttpRequest>>();
        std::promise<void> handleSet;
        std::shared_future<void> handleReady = handleSet.get_future().share();
        options.onFinished = [&done, handle, handleReady](std::unique_ptr<std::istream> body) {
            handleReady.wait();
            std::stringstream text;
            if (body) text << body->rdbuf();
            done.set_value(Outcome{(*handle)->IsFinished(), (*handle)->IsFailed(), text.str(),
                                   (*handle)->FailureText()});
        };
        *handle = client.SendRequest(options, std::make_unique<std::stringstream>());
        handleSet.set_value();
        return done.get_future().get();
    }

    static ovra::test::TestHttpServer* server_;
    OvraHttpClient client;
};

ovra::test::TestHttpServer* OvraHttpClientTest::server_ = nullptr;

TEST_F(OvraHttpClientTest, OnlyA200AnswerSucceeds) {
    struct Case {
        std::string path;
        bool failed;
        std::string body;
    };
    const Case cases[] = {
        {"/bytes?n=0", false, ""},
        {"/status?code=404", true, "status 404"},
        {"/status?code=500", true, "status 500"},
        {"/status?code=204", true, ""},
        {"/status?code=206", true, "status 206"},
        {"/redirect?code=302", true, ""},
    };
    for (const Case& c : cases) {
        HttpReqOptions options;
        options.url = Url(c.path);
        const Outcome outcome = Fetch(options);
        EXPECT_TRUE(outcome.finished) << c.path;
        EXPECT_EQ(outcome.failed, c.failed) << c.path;
        if (!c.body.empty()) {
            EXPECT_EQ(outcome.body, c.body) << c.path;
        }
    }
}

TEST_F(OvraHttpClientTest, ServerThatStopsAnsweringFailsWithinTheLimits) {
    struct Case {
        std::string path;
        HttpTimeouts limits;
    };
    const Case cases[] = {
        {"/stall", HttpTimeouts{2000, 300, 0}},
        {"/silent", HttpTimeouts{2000, 300, 0}},
        {"/silent", HttpTimeouts{2000, 60000, 400}},
    };
    for (const Case& c : cases) {
        HttpReqOptions options;
        options.url = Url(c.path);
        options.timeouts = c.limits;
        EXPECT_TRUE(Fetch(options).failed) << c.path;
    }
}

// A failed request says which address failed, without its user information and the values
// of its query (a signed address's token), and why, as the engine tells it: in the client's
// log line and to its caller. A request its caller gave up is no failure to warn of.
TEST_F(OvraHttpClientTest, AFailedRequestNamesItsAddressAndTheCause) {
    const ovra::test::RefusingLoopbackPort refusing;
    const ovra::test::TestHttpServer https(/*https=*/true);
    const std::string port = std::to_string(server_->Port());
    struct Case {
        const char* name;
        std::string url;
        std::wstring shown;  // the address as logged
        std::wstring cause;
        HttpTimeouts limits = testing::kRoomyLimits;
    };
    const Case cases[] = {
        {"an HTTP status", Url("/status?code=503&sig=TOKENSECRET"), L"/status?code=***&sig=***",
         L": HTTP 503 Service Unavailable"},
        {"user information", "http://user:secret@127.0.0.1:" + port + "/status?code=404",
         L"http://***@127.0.0.1:" + std::wstring(port.begin(), port.end()) + L"/status?code=***",
         L": HTTP 404 Not Found"},
        {"redirected to a signed address",
         Url("/redirect?to=%2Fstatus%3Fcode%3D503%26sig%3DTOKENSECRET"), L"/redirect?to=***",
         L": HTTP 503 Service Unavailable"},
        {"connection refused", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x", L"/x",
         L"onnect"},
        {"certificate refused", "https://127.0.0.1:" + std::to_string(https.Port()) + "/x", L"/x",
         L"certificate"},
        {"stall limit", Url("/stall"), L"/stall", L"", testing::kShortLimits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture capture;
        HttpReqOptions options;
        options.url = c.url;
        options.timeouts = c.limits;
        const Outcome outcome = Fetch(options);
        ASSERT_TRUE(outcome.failed);
        EXPECT_NE(outcome.failure.find(c.shown), std::wstring::npos) << outcome.failure;
        EXPECT_NE(outcome.failure.find(c.cause), std::wstring::npos) << outcome.failure;
        // Something beyond the address: the cause.
        EXPECT_GT(outcome.failure.size(), outcome.failure.find(c.shown) + c.shown.size() + 2)
            << outcome.failure;
        const std::vector<std::string> lines = capture.LinesWith("Request failed: ");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("WARNING"), std::string::npos) << lines[0];
        EXPECT_TRUE(capture.LinesWith("secret").empty());
        EXPECT_TRUE(capture.LinesWith("TOKENSECRET").empty());
        EXPECT_EQ(outcome.failure.find(L"TOKENSECRET"), std::wstring::npos) << outcome.failure;
    }
}

TEST_F(OvraHttpClientTest, DefaultLimitsAreSet) {
    const HttpTimeouts limits;
    EXPECT_GT(limits.connect, 0);
    EXPECT_GT(limits.stall, 0);
}

TEST_F(OvraHttpClientTest, SendsRepeatedHeadersInOrder) {
    HttpReqOptions options;
    options.url = Url("/echo");
    options.headers = {{"X-Twice", "first"}, {"X-Other", "x"}, {"X-Twice", "second"}};
    // Header names travel in upper case.
    const std::string body = Fetch(options).body;
    const auto first = body.find("X-TWICE: first");
    const auto second = body.find("X-TWICE: second");
    ASSERT_NE(first, std::string::npos) << body;
    ASSERT_NE(second, std::string::npos) << body;
    EXPECT_LT(first, second);
}

TEST_F(OvraHttpClientTest, CancelStopsATransferWithProgress) {
    HttpReqOptions options;
    options.url = Url("/slow?n=2000000");
    std::shared_ptr<IHttpRequest> request;
    std::promise<bool> failed;
    std::promise<void> started;
    std::shared_future<void> ready = started.get_future().share();
    std::atomic<bool> cancelled{false};
    options.onProgress = [&](int64_t, int64_t received) {
        ready.wait();
        if (received > 0 && !cancelled.exchange(true)) request->Cancel();
    };
    options.onFinished = [&](std::unique_ptr<std::istream>) {
        ready.wait();
        failed.set_value(request->IsFailed());
    };
    testing::LogCapture capture;
    request = client.SendRequest(options, std::make_unique<std::stringstream>());
    started.set_value();
    EXPECT_TRUE(failed.get_future().get());
    EXPECT_TRUE(capture.LinesWith("Request failed").empty());
    EXPECT_TRUE(capture.Has("Cancelled request ended: "));
}

TEST_F(OvraHttpClientTest, DroppedHandleStillCompletes) {
    std::promise<std::string> done;
    HttpReqOptions options;
    options.url = Url("/bytes?n=5");
    options.onFinished = [&](std::unique_ptr<std::istream> body) {
        std::stringstream text;
        text << body->rdbuf();
        done.set_value(text.str());
    };
    client.SendRequest(options, std::make_unique<std::stringstream>()).reset();
    EXPECT_EQ(done.get_future().get().size(), 5u);
}

TEST_F(OvraHttpClientTest, RequestWithoutCompletionIsRefused) {
    testing::LogCapture capture;
    HttpReqOptions options;
    options.url = Url("/bytes?n=5");
    EXPECT_EQ(client.SendRequest(options, std::make_unique<std::stringstream>()), nullptr);
    EXPECT_TRUE(capture.Has("Finished callback is not set! Cannot send request"));
}

}  // namespace
}  // namespace ovra::zenkard
