#include "libs/installer/implementation/stages/ovra_http_client.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>

#include "communication/async_http/test_http_server.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

struct Outcome {
    bool finished = false;
    bool failed = false;
    std::string body;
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
            done.set_value(Outcome{(*handle)->IsFinished(), (*handle)->IsFailed(), text.str()});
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
    request = client.SendRequest(options, std::make_unique<std::stringstream>());
    started.set_value();
    EXPECT_TRUE(failed.get_future().get());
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
