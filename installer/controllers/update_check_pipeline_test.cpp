/*
 * Runs the version check end to end against a local HTTP server and judges it by the close codes
 * and the log. A helper builds a fresh context and controller for each case, maps the production
 * version address to a path on that server, and pumps events until the run closes. What it saw
 * goes into a record that the tests then inspect. One test covers versions that could be compared,
 * the other covers answers that yield no version and the rollback that follows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/async_http/test_http_server.h"
#include "installer/app/events.h"
#include "installer/app/log_capture.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;
using testing::PipelineTestContext;
using testing::RoutedHttpClient;

// Each case needs its own record, or log lines and codes of an earlier case would satisfy its
// checks. The codes are kept in a list so that a second close would show up.
struct CheckRun {
    std::vector<int> exits;
    LogCapture capture;
};

// Runs CHECK_UPDATE for the production client with `localVersion` on the command line,
// the version document answered by `versionPath` of the local server.
void RunCheck(ovra::test::TestHttpServer& server, const std::wstring& localVersion,
              const std::string& versionPath, CheckRun& run) {
    // Declared first and so destroyed last: the connector and the controller below both refer to
    // it.
    PipelineTestContext test;
    test.shell.options.cur_version.value = localVersion;
    // Taken from the same stage code the pipeline uses, so the route's key equals the address
    // requested.
    const std::string versionUrl =
        SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin).version_url;
    // Connected before the controller exists, because its constructor starts the run.
    EventConnector exits(test.shell.eventSystem);
    bool closed = false;
    exits.Connect<events::ShouldClose>([&](const events::ShouldClose& e) {
        run.exits.push_back(e.code);
        closed = true;
    });
    auto client = std::make_unique<RoutedHttpClient>(
        server.Port(), std::map<std::string, std::string>{{versionUrl, versionPath}});
    // Taken before the pointer is moved away; it stays usable because the controller holding the
    // client lives until the end of this function.
    const RoutedHttpClient& routed = *client;
    UpdateCheckPipelineController controller(test.context, std::move(client));
    test.RunUntil([&] { return closed; });
    // Handles what is still queued after the first close, so that a repeated one would be recorded
    // too.
    test.RunQueue();
    // Exactly one request is expected, also when the answer is an error: the check does not retry.
    EXPECT_EQ(routed.Requested(), std::vector<std::string>{versionUrl});
}

TEST(UpdateCheckPipelineTest, AnswersWithTheExitCode) {
    ovra::test::TestHttpServer server;
    struct Case {
        std::wstring local;
        std::string remote;  // path of the version document
        int exit;
        const char* line;
    };
    const Case cases[] = {
        {L"1.2.3.4", "/text?body=1.2.3.5", 42, "Update needed, proceeding with installation"},
        {L"1.2.3.4", "/text?body=1.2.3.4", 0, "Local version same or newer than remote version"},
        {L"1.3.0.0", "/text?body=1.2.9.9", 0, "Local version same or newer than remote version"},
        {L"1.99.99.99", "/text?body=2.0.0.0", 42, "Update needed"},
        // Above the largest signed 64-bit number: compared unsigned.
        {L"1.0.0.0", "/text?body=9223372036854775808.0.0.0", 42, "Update needed"},
        {L"5.6", "/text?body=5.6.0.1", 42, "Compare versions local [5.6.0.0] vs remote [5.6.0.1]"},
        {L"1.2.3.4", "/text?body=0.0.0.0", 0, "Local version same or newer than remote version"},
    };
    for (const Case& c : cases) {
        CheckRun run;
        RunCheck(server, c.local, c.remote, run);
        EXPECT_EQ(run.exits, std::vector<int>{c.exit}) << c.remote;
        EXPECT_TRUE(run.capture.Has(c.line)) << c.remote;
        EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = " + std::to_string(c.exit))) << c.remote;
        // Tells a genuine answer from a run that went through the error handler.
        EXPECT_FALSE(run.capture.Has("Installer got error!")) << c.remote;
    }
}

TEST(UpdateCheckPipelineTest, AVersionNotObtainedEndsWithOneAfterRollingBack) {
    ovra::test::TestHttpServer server;
    // An error status, a document holding no version, and no document at all.
    for (const std::string path : {"/status?code=500", "/text?body=%3Chtml%3E", "/text?body="}) {
        CheckRun run;
        RunCheck(server, L"1.2.3.4", path, run);
        EXPECT_EQ(run.exits, std::vector<int>{1}) << path;
        EXPECT_TRUE(run.capture.Has("Installer got error!")) << path;
        // That line belongs to runs reaching the last stage, which a failed one does not.
        EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << path;
        std::vector<std::string> undone;
        for (const std::string& line : run.capture.LinesWith("MaintenancePipeline - Undo stage ")) {
            // 11 is the length of "Undo stage "; the stage number runs from there to the colon.
            const std::size_t at = line.find("Undo stage ") + 11;
            undone.push_back(line.substr(at, line.find(':', at) - at));
        }
        // The failing stage, GetRemoteVersion at 4, is undone first, then those before it down to
        // the error handler at 0. The comparison never ran, so it is absent.
        EXPECT_EQ(undone, (std::vector<std::string>{"4", "3", "2", "1", "0"})) << path;
    }
}

}  // namespace
}  // namespace ovra::zenkard
