/*
 * Runs the launcher in-process against a local HTTP server, with rpm queries that find nothing
 * installed, and checks how each run ends. RunLauncher sets the options, routes the addresses,
 * drives the controller until it asks to close and leaves what it saw in a LaunchRun. The tests
 * then compare exit codes, status events, log lines and requested addresses. They cover the ends
 * without a start, a start from a given package, and a download that cannot be unpacked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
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
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
#include "installer/platform/archive_test_support.h"
#include "installer/platform/rpm_test_support.h"
#include "libs/installer/implementation/stages/recording_app_test_support.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::PipelineTestContext;
using testing::RecordingApp;
using testing::RoutedHttpClient;
using testing::ScopedEnv;
using testing::TextPath;

// The rpm queries of the launcher go to databases under a home of this test program, where
// nothing is installed.
const testing::RpmHome* const kLauncherRpmHome = testing::RpmHome::Register();

// The linux_rpm entry serves the search for an installation, the linux entry the portable package.
// The archive name must match the one RunLauncher routes and the tests expect in the requested
// address.
const std::string kClientSchema =
    R"({"product_name": "KvetAdmin",
        "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "KvetAdmin"},
        "linux": {"download_name": "KvetAdmin.tar.gz", "executable_name": "KvetAdmin"}})";
// A run for the operator ends with 43 before the linux entry would be selected.
const std::string kOperatorSchema =
    R"({"product_name": "KvetAdminOperator",
        "linux_rpm": {"download_name": "kvetadmin-op.rpm", "executable_name": "KvetAdminOperator"},
        "linux": {"download_name": "KvetAdminOperator.tar.gz",
                  "executable_name": "KvetAdminOperator"}})";

// The tests fill this by position, so the order of the fields matters.
struct Launch {
    // 0 and 1 name the application kind themselves; any other number leaves the choice to target.
    int role = 0;
    std::optional<InstallerTarget> target;  // the option, when given
    std::optional<std::string> schema;      // the served schema document; none: 404
    std::optional<fs::path> archive;        // the option archive_file
};

// What one run left behind for the checks. Each run takes a fresh one, so that codes and requests
// of one case do not show up in the next.
struct LaunchRun {
    // The run's TMPDIR; goes last, after a started copy had its time to start from it.
    ovra::test::TempFolder tmp;
    // A list and not a single value, so that a second request to close would fail the comparison.
    std::vector<int> exits;
    // Takes every status::Done, successful ones too; a run that reaches LastStage is expected to
    // leave it empty.
    std::vector<status::Done> failures;
    std::vector<int> progress;
    std::vector<std::string> requested;
    UpdateUrls urls;
    LogCapture capture;
};

// Runs LAUNCHER in-process with the schema of the needed kind served by the local server
// (every other address answers 404) and the run's own temporary folder as TMPDIR.
// `package` is the server's path that answers the download, when one is made.
void RunLauncher(ovra::test::TestHttpServer& server, const Launch& launch, LaunchRun& run,
                 const std::optional<std::string>& package = std::nullopt) {
    // Must be set before the controller is made, because its constructor already starts the
    // pipeline.
    ScopedEnv tmpdir("TMPDIR", run.tmp.str());
    PipelineTestContext test;
    InstallerProgramOptionsData& options = test.shell.options;
    options.mode.value = InstallerMode::LAUNCHER;
    options.role.value = static_cast<XQConnectionSide>(launch.role);
    options.target.value = launch.target;
    if (launch.archive) options.archive_file.value = launch.archive->wstring();
    // Repeats the launcher's own choice of kind: role 1 gives the operator, role 7 with an
    // operator target gives the operator too, and role 7 without a target gives the client
    // application.
    const InstallerTarget kind = launch.role == 0 || launch.role == 1
                                     ? static_cast<InstallerTarget>(launch.role)
                                     : launch.target.value_or(InstallerTarget::KvetAdmin);
    // These must equal the addresses the run works out itself, or its schema request would meet no
    // route and get 404.
    run.urls = SetupUrls(ServerType::Production).Do(kind);
    std::map<std::string, std::string> routes;
    if (launch.schema) routes[run.urls.schema_url] = TextPath(*launch.schema);
    if (package) routes[run.urls.download_url + "/KvetAdmin.tar.gz"] = *package;

    // The handlers are connected before the controller exists, so that nothing its pipeline emits
    // is missed.
    EventConnector events(test.shell.eventSystem);
    bool closed = false;
    events.Connect<events::ShouldClose>([&](const events::ShouldClose& e) {
        run.exits.push_back(e.code);
        closed = true;
    });
    events.Connect<status::Done>([&](const status::Done& e) { run.failures.push_back(e); });
    events.Connect<status::Progress>(
        [&](const status::Progress& e) { run.progress.push_back(e.percent); });
    auto client = std::make_unique<RoutedHttpClient>(server.Port(), routes);
    // The controller takes over the client, but the object stays where it is, so this reference
    // holds as long as the controller lives.
    const RoutedHttpClient& routed = *client;
    LauncherPipelineController controller(test.context, std::move(client));
    test.RunUntil([&] { return closed; });
    // Handles what is still queued after the close, so that a late second event would be recorded
    // as well.
    test.RunQueue();
    run.requested = routed.Requested();
}

TEST(LauncherPipelineTest, EndsWithoutStartingAnythingWhenNothingIsInstalledOrFetched) {
    SKIP_UNLESS_PRIVATE_RPM();
    ovra::test::TestHttpServer server;
    // Fails in the full-install selection, before the installation is looked for.
    const std::string noRpm =
        R"({"product_name": "KvetAdmin",
            "linux": {"download_name": "KvetAdmin.tar.gz", "executable_name": "KvetAdmin"}})";
    // Passes that selection and the search, then fails when the portable package is selected.
    const std::string noArchive =
        R"({"product_name": "KvetAdmin",
            "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "KvetAdmin"}})";
    struct Case {
        const char* name;
        Launch launch;
        int exit;
        // Empty for the runs that end with 43: they go to LastStage, which emits status::Finished
        // without a status::Done.
        std::optional<InstallerErrorCode> failure;  // of status::Done, when one is emitted
        std::vector<const char*> lines;
        bool queried;     // whether the installation was looked for
        bool downloaded;  // whether the package was asked for
    };
    const Case cases[] = {
        {"operator needed, none installed",
         {1, std::nullopt, kOperatorSchema, std::nullopt},
         43,
         std::nullopt,
         {"Installed app not found", "PIPELINE EXIT CODE = 43"},
         true,
         false},
        {"another role takes the target option",
         {7, InstallerTarget::KvetAdminOperator, kOperatorSchema, std::nullopt},
         43,
         std::nullopt,
         {"Installed app not found", "PIPELINE EXIT CODE = 43"},
         true,
         false},
        {"no schema",
         {0, std::nullopt, std::nullopt, std::nullopt},
         1,
         InstallerErrorCode::SchemaNotObtained,
         {"Installer got error!"},
         false,
         false},
        {"no rpm entry",
         {0, std::nullopt, noRpm, std::nullopt},
         1,
         InstallerErrorCode::SchemaNotObtained,
         {"Unable select proper schema", "Installer got error!"},
         false,
         false},
        {"no archive entry",
         {0, std::nullopt, noArchive, std::nullopt},
         1,
         InstallerErrorCode::SchemaNotObtained,
         {"Installed app not found", "Unable select proper schema for portable"},
         true,
         false},
        {"download fails",
         {0, std::nullopt, kClientSchema, std::nullopt},
         1,
         InstallerErrorCode::SchemaNotObtained,
         {"Installed app not found", "Installer got error!"},
         true,
         true},
    };
    for (const Case& c : cases) {
        LaunchRun run;
        RunLauncher(server, c.launch, run);
        EXPECT_EQ(run.exits, std::vector<int>{c.exit}) << c.name;
        for (const char* line : c.lines) EXPECT_TRUE(run.capture.Has(line)) << c.name << line;
        if (c.failure) {
            ASSERT_EQ(run.failures.size(), 1u) << c.name;
            EXPECT_FALSE(run.failures[0].ok) << c.name;
            EXPECT_EQ(run.failures[0].code, *c.failure) << c.name;
            // A failed run closes in the error handler and so does not reach the stage that logs
            // this line.
            EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << c.name;
        } else {
            EXPECT_TRUE(run.failures.empty()) << c.name;
            EXPECT_FALSE(run.capture.Has("Installer got error!")) << c.name;
        }
        EXPECT_EQ(run.capture.Has("FindInstalledApp"), c.queried) << c.name;
        // The whole list is compared in order: the schema comes first in every case, and one
        // request too many fails the case.
        std::vector<std::string> expected{run.urls.schema_url};
        if (c.downloaded) expected.push_back(run.urls.download_url + "/KvetAdmin.tar.gz");
        EXPECT_EQ(run.requested, expected) << c.name;
        EXPECT_FALSE(run.capture.Has("RunApp")) << c.name;
    }
}

TEST(LauncherPipelineTest, StartsAPortableCopyUnpackedFromThePackage) {
    SKIP_UNLESS_PRIVATE_RPM();
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    // The package holds the recording program under the executable name.
    const RecordingApp app(folder, "KvetAdmin");
    const fs::path archive = folder / "KvetAdmin.tar.gz";
    // The program lies at the top of the archive with mode 0755, so the unpacked copy can be
    // executed. Its path is put between single quotes, so it must not contain one.
    testing::MakeArchive(archive, "TAR([('KvetAdmin', 'f', open(" + std::string("'") +
                                      app.Path().string() + "').read(), 0o755)])");

    LaunchRun run;
    RunLauncher(server, {0, std::nullopt, kClientSchema, archive}, run);
    EXPECT_EQ(run.exits, std::vector<int>{0});
    // The run may end before the started program has recorded its arguments, so the test waits
    // before reading them.
    ASSERT_TRUE(app.WaitUntilStarted());
    const std::vector<std::string> args = app.Args();
    ASSERT_GE(args.size(), 3u);
    // Only the last three arguments are fixed; the size check above keeps end() - 3 within the
    // list.
    EXPECT_EQ(std::vector<std::string>(args.end() - 3, args.end()),
              (std::vector<std::string>{"--no_update", "--portable", "--suicide"}));
    EXPECT_TRUE(run.capture.Has("Installed app not found"));
    EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0"));
    // On the portable route the paths are still empty at the second GetAppExe stage, which does
    // the search.
    EXPECT_FALSE(run.capture.Has("Executable already set"));
    EXPECT_TRUE(run.failures.empty());
    // The given package is taken as it is: only the schema was asked for.
    EXPECT_EQ(run.requested, std::vector<std::string>{run.urls.schema_url});
    EXPECT_TRUE(fs::exists(archive));
}

TEST(LauncherPipelineTest, ADownloadReportsItsProgressUpToEighty) {
    SKIP_UNLESS_PRIVATE_RPM();
    ovra::test::TestHttpServer server;
    // Bytes that are no archive, in pieces over a while: downloaded in full, then the
    // unpacking fails.
    LaunchRun run;
    RunLauncher(server, {0, std::nullopt, kClientSchema, std::nullopt}, run, "/slow?n=200000");
    EXPECT_EQ(run.exits, std::vector<int>{1});
    ASSERT_EQ(run.failures.size(), 1u);
    // The package is at fault, not the disk.
    EXPECT_EQ(run.failures[0].code, InstallerErrorCode::NoDeployer);
    EXPECT_TRUE(run.capture.Has("Deploy to dst error"));
    ASSERT_FALSE(run.progress.empty());
    // Equal neighbours are allowed: 20, 20, 45 passes, 45, 20 does not. Being sorted, the list
    // lies within 0 to 80 if its first and last values do. DownloadProgressPercent gives 20 for
    // 50000 of 200000 bytes and 80 for all of them.
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_GE(run.progress.front(), 0);
    EXPECT_LE(run.progress.back(), 80);
    EXPECT_FALSE(run.capture.Has("RunApp"));
}

}  // namespace
}  // namespace ovra::zenkard
