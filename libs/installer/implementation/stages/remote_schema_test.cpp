/*
 * Runs the schema stage in a pipeline coroutine and checks its result together with the lines it
 * logs. One group fetches from a local HTTPS server, where the path chooses the document, the
 * error status or the hang; the other uses a client that completes on its own thread before it
 * returns the handle. In both, a CoInvoker starts the stage and the test context runs until the
 * coroutine sets `done`.
 */
#include "libs/installer/implementation/stages/remote_schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "communication/async_http/curl_handle.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/http_test_limits.h"
#include "libs/installer/implementation/stages/ovra_http_client.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::kRoomyLimits;
using testing::kShortLimits;
using testing::LogCapture;

// Encodes every byte, letters and digits too, so a whole JSON document fits into one query value:
// `{"` becomes `%7B%22`. Reading bytes as unsigned char keeps each at two hex digits, so the
// percent sign, the digits and the terminating zero exactly fill `hex`.
std::string PercentEncoded(const std::string& text) {
    std::string encoded;
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
    }
    return encoded;
}

// The schema is served over HTTPS by a server whose own certificate is the only trusted one.
class GetSchemaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created first, since the certificate to trust is taken from the server's folder.
        server_ = new ovra::test::TestHttpServer(/*https=*/true);
        ovra::detail::SetTrustedCaBundle((server_->Folder() / "cert.pem").string());
    }
    static void TearDownTestSuite() {
        ovra::detail::SetTrustedCaBundle("");
        delete server_;
        server_ = nullptr;
    }

    std::optional<Schema> Fetch(const std::string& path,
                                const HttpTimeouts& limits = kRoomyLimits) {
        testing::PipelineTestContext test;
        CoInvoker<> invoker(test.context, L"Schema ");
        GetSchema stage(test.context, client_, limits);
        bool done = false;
        // Starts out filled, so a test that expects nullopt passes only when Do has really
        // returned it.
        std::optional<Schema> schema{Schema{InstallerTarget::KvetAdminInstaller, {{"x", "y"}}}};
        invoker.Start(
            [&] {
                schema = stage.Do("https://127.0.0.1:" + std::to_string(server_->Port()) + path);
                done = true;
            },
            [](std::exception&) {});
        // The coroutine writes to locals of this function by reference, so they must stay in place
        // until it reports that it is done.
        test.RunUntil([&] { return done; });
        return schema;
    }

    static ovra::test::TestHttpServer* server_;
    OvraHttpClient client_;
};

ovra::test::TestHttpServer* GetSchemaTest::server_ = nullptr;

TEST_F(GetSchemaTest, ReadsAGoodSchema) {
    LogCapture log;
    const std::optional<Schema> schema =
        Fetch("/text?body=" + PercentEncoded(R"({"product_name": "KvetAdminOperator",
            "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "KvetAdmin"},
            "linux": {"download_name": "KvetAdmin.tar.gz", "executable_name": "KvetAdmin"}})"));
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->target, InstallerTarget::KvetAdminOperator);
    ASSERT_EQ(schema->files.size(), 2u);
    // The document names the rpm first, yet the archive is expected at index 0: the order of the
    // files does not follow the order in the text.
    EXPECT_EQ(schema->files[0].download_name, "KvetAdmin.tar.gz");
    EXPECT_EQ(schema->files[1].download_name, "kvetadmin.rpm");
    EXPECT_EQ(schema->files[1].executable_name, "KvetAdmin");
    // The log carries the enum's number, which is 1 for KvetAdminOperator.
    EXPECT_TRUE(log.Has("GetSchema => target=1"));
    EXPECT_TRUE(log.Has("GetSchema: kvetadmin.rpm => KvetAdmin"));
}

// A package named with a signed address's query keeps it for the download, never in the log.
TEST_F(GetSchemaTest, APackageNameWithAQueryTokenIsLoggedMasked) {
    LogCapture log;
    const std::optional<Schema> schema = Fetch("/text?body=" + PercentEncoded(R"({
        "product_name": "KvetAdmin",
        "linux_rpm": {"download_name": "kvetadmin.rpm?sig=TOKENSECRET", "executable_name": "K"}})"));
    ASSERT_TRUE(schema);
    ASSERT_EQ(schema->files.size(), 1u);
    EXPECT_EQ(schema->files[0].download_name, "kvetadmin.rpm?sig=TOKENSECRET");
    // Two places log the name: the completion handler prints the whole document and GetSchema::Do
    // prints a line for each file. The checks below look for the masked form in both.
    EXPECT_FALSE(log.Has("TOKENSECRET"));
    EXPECT_TRUE(log.Has("GetSchema: kvetadmin.rpm?sig=*** => K"));
    EXPECT_TRUE(log.Has(R"("download_name": "kvetadmin.rpm?sig=***")"));
}

// Each case ends in nullopt, so the logged text is what tells which step gave up: the parser, the
// platform lookup, the product name or the request itself.
TEST_F(GetSchemaTest, FailsWithoutASchema) {
    struct Case {
        std::string path;
        std::string logged;
        HttpTimeouts limits = kRoomyLimits;
        // What the failed request's line names after it.
        std::string cause{};
    };
    // The first document breaks off after `"linux":` and is malformed JSON; the second is well
    // formed but names no platform; the third has a platform but an unknown product. In the status
    // cases the query value is masked in the log, hence `code=***`.
    const Case cases[] = {
        {"/text?body=" + PercentEncoded(R"({"product_name": "KvetAdmin", "linux": )"),
         "Get error while working with json"},
        {"/text?body=" + PercentEncoded(R"({"product_name": "KvetAdmin"})"),
         "Error get platform schema"},
        {"/text?body=" + PercentEncoded(R"({"product_name": "Other", "linux":
            {"download_name": "a", "executable_name": "b"}})"),
         "Unknown product name Other"},
        {"/status?code=404", "Get schema request failed!", kRoomyLimits,
         "/status?code=***: HTTP 404 Not Found"},
        {"/status?code=500", "Get schema request failed!", kRoomyLimits,
         "/status?code=***: HTTP 500 Internal Server Error"},
        {"/stall", "Get schema request failed!", kShortLimits},   // the stall limit ends it
        {"/silent", "Get schema request failed!", kShortLimits},  // so does the overall limit
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Fetch(c.path, c.limits), std::nullopt) << c.path;
        EXPECT_TRUE(log.Has(c.logged)) << c.path;
        const std::vector<std::string> lines = log.LinesWith(c.logged);
        // An empty cause skips this check. Otherwise the cause must stand on the first line that
        // holds the logged text. The emptiness test comes before front(), because a failed
        // EXPECT_TRUE above does not stop the loop.
        EXPECT_TRUE(c.cause.empty() ||
                    (!lines.empty() && lines.front().find(c.cause) != std::string::npos))
            << c.path;
    }
}

// A client whose transfer thread completes the request before SendRequest has handed out
// the request's handle; it records the headers it was asked for.
class EarlyClient : public IHttpClient {
public:
    struct Request : IHttpRequest {
        bool failed = false;
        bool IsFinished() const override { return true; }
        bool IsFailed() const override { return failed; }
        void Cancel() override {}
        std::wstring FailureText() const override { return failed ? L"the cause" : L""; }
    };

    ~EarlyClient() override {
        // Destroying a std::thread that is still joinable would terminate the test program.
        if (transfer_.joinable()) transfer_.join();
    }

    std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                              std::unique_ptr<std::iostream> body) override {
        headers = options.headers;
        auto request = std::make_unique<Request>();
        request->failed = failed;
        *body << answer;
        std::promise<void> completing;
        std::future<void> completionStarted = completing.get_future();
        // The options are copied because the caller's object ends with the SchemaGetter
        // constructor, while the callback may still be running. The lambda is mutable so that it
        // can move the body out.
        transfer_ = std::thread([&completing, options, body = std::move(body)]() mutable {
            completing.set_value();
            options.onFinished(std::move(body));
        });
        // Waits only until the thread is about to call back, not until the callback ends: the
        // handler itself waits for the handle returned below, so a join here would deadlock.
        completionStarted.wait();
        return request;
    }

    bool failed = false;
    std::string answer;
    std::vector<std::pair<std::string, std::string>> headers;

private:
    std::thread transfer_;
};

TEST(SchemaGetterTest, AnswersAnEarlyCompletionFromTheRequestsState) {
    struct Case {
        bool failed;
        std::string answer;
        bool schema;
        std::string logged;
    };
    // The failed case has a body as well, so its outcome must come from IsFailed and not from
    // whether something was received.
    const Case cases[] = {
        {false,
         R"({"product_name": "KvetAdmin", "linux": {"download_name": "a.tar.gz",
             "executable_name": "KvetAdmin"}})",
         true, "Get schema request finished"},
        {true, "status 404", false, "Get schema request failed! the cause"},
    };
    for (const Case& c : cases) {
        testing::PipelineTestContext test;
        // Declared after the context and so destroyed before it: the client's destructor joins the
        // transfer thread while the context still exists.
        EarlyClient client;
        client.failed = c.failed;
        client.answer = c.answer;
        CoInvoker<> invoker(test.context, L"Schema ");
        bool done = false;
        std::optional<Schema> schema;
        LogCapture log;
        invoker.Start(
            [&] {
                // EarlyClient does not use the address, so no connection is made.
                schema = GetSchema(test.context, client).Do("http://127.0.0.1:1/schema");
                done = true;
            },
            [](std::exception&) {});
        test.RunUntil([&] { return done; });
        EXPECT_EQ(schema.has_value(), c.schema) << c.answer;
        EXPECT_TRUE(log.Has(c.logged)) << c.answer;
        // This line would appear if the handler looked at the handle before the constructor had
        // stored it, since `request` would still be null. The client's request reports itself
        // finished from the start, so no other cause is left.
        EXPECT_FALSE(log.Has("Get request finished but it is not!")) << c.answer;
        EXPECT_EQ(
            client.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"}}));
    }
}

}  // namespace
}  // namespace ovra::zenkard
