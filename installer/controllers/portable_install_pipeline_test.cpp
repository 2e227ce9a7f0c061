/*
 * Runs the portable install pipeline from start to close against a local HTTP server and checks
 * the events, log lines, requests and started program it leaves behind. A PortableRun supplies the
 * environment and the recorders; RunPortable builds the controller on it, pumps the queue until a
 * close event arrives and copies out the requested addresses. Each run gets a new PortableRun, so
 * events of one case can't show up in the next. The last two tests need no server: they check how
 * download progress becomes a percentage and how long the relay passes it on.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/events.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "installer/controllers/download_progress_relay.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::PipelineTestContext;
using testing::RoutedHttpClient;
using testing::StatusRecorder;
using testing::TextPath;

const UpdateUrls kPortableClientUrls =
    SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin);

// The members are built from top to bottom and destroyed in reverse. The folder has to exist
// before TMPDIR names it, TMPDIR has to be set before the pipeline looks for a temporary
// directory, and the recorder needs the event system inside test.
struct PortableRun {
    // The run's unpack and download folders: a failed run leaves its unpack folder, which
    // must not stay in the machine's /tmp.
    ovra::test::TempFolder temporary;
    testing::ScopedEnv temporaryVariable{"TMPDIR", temporary.str()};
    PipelineTestContext test;
    StatusRecorder status{test.shell.eventSystem};
    LogCapture capture;
    std::vector<std::string> requested;
};

// Runs PORTABLE against the local server, each address of `routes` answered by its path,
// until the run asks to close.
void RunPortable(ovra::test::TestHttpServer& server, std::map<std::string, std::string> routes,
                 PortableRun& run) {
    auto client = std::make_unique<RoutedHttpClient>(server.Port(), std::move(routes));
    // Taken before the move: the controller then owns the client, but the object stays at the same
    // address, so the reference holds as long as the controller does.
    const RoutedHttpClient& routed = *client;
    {
        PortableInstallerPipelineController controller(run.test.context, std::move(client));
        run.test.RunUntil([&] { return !run.status.closes.empty(); });
        // The wait stops at the first close event. Running the rest of the queue lets a second
        // close or done event be recorded too, which the exact comparisons in the tests would
        // catch.
        run.test.RunQueue();
        run.requested = routed.Requested();
    }
}

// With archive_file set the pipeline skips the download, so the schema is the only route needed.
// install_path is set to a folder that is never created, so its absence at the end proves the
// option had no effect.
TEST(PortableInstallPipelineTest, StartsTheUnpackedApplicationAsAPortableCopy) {
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    const fs::path archive = folder / "package" / "KvetAdmin.tar.gz";
    fs::create_directories(archive.parent_path());
    testing::MakeAppArchive(archive, folder / "record");
    const fs::path ignoredPath = folder / "chosen";

    PortableRun run;
    run.test.shell.options.archive_file.value = archive.wstring();
    run.test.shell.options.install_path.value = ignoredPath.wstring();
    RunPortable(server, {{kPortableClientUrls.schema_url, TextPath(testing::SchemaDocument())}},
                run);

    EXPECT_EQ(run.status.closes, std::vector<int>{0});
    EXPECT_EQ(run.status.finished, std::vector<int>{0});
    EXPECT_TRUE(run.status.dones.empty());
    EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0"));
    EXPECT_FALSE(run.capture.Has("Installer got error!"));
    // The given package was used as it is: only the schema was asked for.
    EXPECT_EQ(run.requested, std::vector<std::string>{kPortableClientUrls.schema_url});
    EXPECT_TRUE(fs::exists(archive));

    // The application is a separate process and may write its record after the run has closed,
    // hence the wait. The first line is the program's own path and the rest are its arguments: one
    // path and three flags make 4.
    const std::vector<std::string> record = testing::WaitForRecord(folder / "record");
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              (std::vector<std::string>{"--no_update", "--portable", "--suicide"}));
    // The copy runs from a fresh folder under the temporary directory, which stays, with
    // the installer beside it; the install path of the command line is not used.
    const fs::path installed = fs::path(record[0]).parent_path();
    EXPECT_EQ(installed.parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(fs::is_regular_file(installed / "maintenance"));
    EXPECT_FALSE(fs::exists(ignoredPath));
    fs::remove_all(installed);
}

// Every case ends with close code 1; the error in the done event tells the causes apart. It is 1
// for trouble with the schema or the download, 2 when the archive can't be unpacked and 4 when it
// unpacks but holds no application.
TEST(PortableInstallPipelineTest, AFailureEndsTheRunWithOne) {
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    const fs::path corrupt = folder.Write("corrupt/KvetAdmin.tar.gz", "not an archive at all");
    const fs::path noApp = folder / "noapp" / "KvetAdmin.tar.gz";
    fs::create_directories(noApp.parent_path());
    // A readable archive whose single entry is named Other: it gets through the deployment and
    // fails only when the executable is looked for.
    testing::MakeArchive(noApp, "TAR([('Other', 'f', 'x', 0o755)])");
    const std::string package = kPortableClientUrls.download_url + "/KvetAdmin.tar.gz";
    const std::string schema = TextPath(testing::SchemaDocument());

    struct Case {
        const char* name;
        std::map<std::string, std::string> routes;
        fs::path archive;  // the archive_file option, when set
        int error;
        const char* line;  // empty: none but the framework's
    };
    const Case cases[] = {
        {"schema error status", {{kPortableClientUrls.schema_url, "/status?code=500"}}, {}, 1, ""},
        {"schema garbage", {{kPortableClientUrls.schema_url, TextPath("<html>")}}, {}, 1, ""},
        {"no archive in the schema",
         {{kPortableClientUrls.schema_url,
           TextPath(R"({"product_name": "KvetAdmin", "linux_rpm": {"download_name":
               "kvetadmin.rpm", "executable_name": "KvetAdmin"}})")}},
         {},
         1,
         "Unable select proper schema for portable"},
        {"package error status",
         {{kPortableClientUrls.schema_url, schema}, {package, "/status?code=404"}},
         {},
         1,
         ""},
        {"package truncated",
         {{kPortableClientUrls.schema_url, schema}, {package, "/short?n=20000"}},
         {},
         1,
         ""},
        // The package is at fault, not the disk.
        {"corrupt archive",
         {{kPortableClientUrls.schema_url, schema}},
         corrupt,
         2,
         "Deploy to dst error"},
        {"no application in the archive",
         {{kPortableClientUrls.schema_url, schema}},
         noApp,
         4,
         "Unable to find exe path"},
    };
    for (const Case& c : cases) {
        PortableRun run;
        // Left unset, the option makes the pipeline take the package from the server; set, it
        // replaces the download, so those two cases need a schema route only.
        if (!c.archive.empty()) run.test.shell.options.archive_file.value = c.archive.wstring();
        RunPortable(server, c.routes, run);
        EXPECT_EQ(run.status.closes, std::vector<int>{1}) << c.name;
        EXPECT_EQ(run.status.dones, (std::vector<std::pair<bool, int>>{{false, c.error}}))
            << c.name;
        EXPECT_TRUE(run.capture.Has("Installer got error!")) << c.name;
        EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << c.name;
        if (*c.line) {
            EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        }
    }
}

// The same fault as the corrupt archive above, but reached through the download: the body arrives
// complete, so the download stage accepts it and the deployment is the first to notice.
TEST(PortableInstallPipelineTest, ADownloadedCorruptArchiveFailsTheDeployment) {
    ovra::test::TestHttpServer server;
    PortableRun run;
    RunPortable(server,
                {{kPortableClientUrls.schema_url, TextPath(testing::SchemaDocument())},
                 {kPortableClientUrls.download_url + "/KvetAdmin.tar.gz", "/bytes?n=50000"}},
                run);
    EXPECT_EQ(run.status.closes, std::vector<int>{1});
    // The package is at fault, not the disk.
    EXPECT_EQ(run.status.dones, (std::vector<std::pair<bool, int>>{{false, 2}}));
    // Schema first, then the package, each asked for once: a failed unpacking does not lead to
    // another download.
    EXPECT_EQ(run.requested,
              (std::vector<std::string>{kPortableClientUrls.schema_url,
                                        kPortableClientUrls.download_url + "/KvetAdmin.tar.gz"}));
}

// An empty route table makes the first request fail, and the address of that request shows which
// application kind was chosen. Role 1 without a target gives KvetAdminOperator, while role 1 with
// target KvetAdmin stays KvetAdmin; with neither option set the kind is KvetAdmin.
TEST(PortableInstallPipelineTest, TheApplicationKindComesFromTargetThenFromRole) {
    ovra::test::TestHttpServer server;
    struct Case {
        std::optional<InstallerTarget> target;
        std::optional<int> role;
        InstallerTarget expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, InstallerTarget::KvetAdmin},
        {std::nullopt, 1, InstallerTarget::KvetAdminOperator},
        {std::nullopt, 2, InstallerTarget::KvetAdmin},
        {InstallerTarget::KvetAdminInstaller, 1, InstallerTarget::KvetAdminInstaller},
        {InstallerTarget::KvetAdmin, 1, InstallerTarget::KvetAdmin},
    };
    for (const Case& c : cases) {
        PortableRun run;
        run.test.shell.options.target.value = c.target;
        if (c.role) run.test.shell.options.role.value = static_cast<XQConnectionSide>(*c.role);
        RunPortable(server, {}, run);  // every address answers 404
        const std::string expected = SetupUrls(ServerType::Production).Do(c.expected).schema_url;
        EXPECT_EQ(run.requested, std::vector<std::string>{expected});
        EXPECT_EQ(run.status.closes, std::vector<int>{1});
    }
}

// Computed in single precision and truncated.
TEST(DownloadProgressRelayTest, TheDownloadFillsEightyPercent) {
    struct Case {
        uint64_t done;
        uint64_t total;
        std::optional<int> percent;
    };
    // The share is done / total * 80 with the fraction dropped: 9999 of 10000 gives 79.992, so 79,
    // and 1 of 3 gives 26.67, so 26. In single precision 3999999999 rounds to 4000000000, so that
    // case reaches 80 one byte before the end. The cases with 1 << 40 exceed 32 bits and would
    // break a narrower counter.
    const Case cases[] = {
        {0, 10000, 0},
        {5000, 10000, 40},
        {9999, 10000, 79},
        {10000, 10000, 80},
        {25000, 100000, 20},
        {1, 3, 26},
        {1000000, 3000000, 26},
        {5000000, 10000000, 40},
        {10000000, 10000000, 80},
        {3999999999ull, 4000000000ull, 80},
        {1ull << 40, 1ull << 41, 40},
        {1ull << 40, 1ull << 40, 80},
        {10, 0, std::nullopt},  // the total is not known yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    }
}

TEST(DownloadProgressRelayTest, RelaysWhileItLives) {
    EventSystem bus;
    testing::StatusRecorder status(bus);
    {
        DownloadProgressRelay relay(bus);
        bus.Emit<DownloadArchive::Progress>(uint64_t{5000}, uint64_t{10000});
        bus.Emit<DownloadArchive::Progress>(uint64_t{10000}, uint64_t{10000});
    }
    // Sent after the relay is gone. Had it still been connected, the list below would hold a
    // second 80.
    bus.Emit<DownloadArchive::Progress>(uint64_t{10000}, uint64_t{10000});
    EXPECT_EQ(status.progress, (std::vector<int>{40, 80}));
}

}  // namespace
}  // namespace ovra::zenkard
