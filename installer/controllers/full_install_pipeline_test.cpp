/*
 * Drives the whole full install pipeline through window events, with a local test server, a
 * temporary folder and a fake application that leaves a record file when it is started. Each run
 * is given a package and a schema, then a chosen folder, and is pumped until the window, the log
 * or the exit codes show the awaited state. The tests cover success, a refused path, a cancel
 * during deployment, and failures before and after the deployment. What they compare is the
 * events, log lines, exit codes and files left on disk.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/events.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/log_capture.h"
#include "installer/controllers/full_install_test_run.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using State = InstallationPropertiesDialogState;
using testing::LogCapture;
using testing::PipelineTestContext;
using testing::RoutedHttpClient;
using testing::StatusRecorder;
using testing::TextPath;

using testing::FullInstallRun;

// Computed by the real SetupUrls stage, so the expected schema URL follows that stage instead of
// being spelled out here.
const UpdateUrls kClientUrls = SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin);

// The fake application's archive, made in `folder`.
fs::path AppArchive(const ovra::test::TempFolder& folder) {
    const fs::path archive = folder / "package" / "KvetAdmin.tar.gz";
    fs::create_directories(archive.parent_path());
    // The second path is where the fake application writes its record, so a missing record file
    // means that it was not started.
    testing::MakeAppArchive(archive, folder / "record");
    return archive;
}

TEST(FullInstallPipelineTest, InstallsIntoTheChosenFolderAndStartsTheApplicationOnTheFinishButton) {
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    FullInstallRun run(server, folder, AppArchive(folder), TextPath(testing::SchemaDocument()));
    EXPECT_TRUE(run.status.dones.empty());
    run.StartWith(folder / "apps");

    // The pipeline waits on this page for the user, so the files can be checked before anything is
    // started.
    run.RunUntil([&] { return run.Window().page == State::Finished; });
    EXPECT_EQ(run.status.dones, (std::vector<std::pair<bool, int>>{{true, 0}}));
    // Only the deployment's 98 arrives. The download adds no percent of its own, and the request
    // list checked below holds the schema alone, not the package.
    EXPECT_EQ(run.status.progress, std::vector<int>{98});
    EXPECT_TRUE(run.capture.Has("Installation finished, wait user"));
    // The window adds the product folder to the chosen path.
    const fs::path installed = folder / "apps" / "KvetAdmin";
    EXPECT_TRUE(fs::is_regular_file(installed / "KvetAdmin"));
    EXPECT_TRUE(fs::is_regular_file(installed / "maintenance"));
    EXPECT_FALSE(fs::exists(folder / "record"));  // not before the user asks

    run.Emit<events::FinishInstallClicked>();
    run.RunUntil([&] { return !run.Exits().empty(); });
    EXPECT_EQ(run.Exits(), std::vector<int>{0});
    EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0"));
    // The application is a process of its own and may write its record after the installer's exit
    // code is known, hence the wait. The first entry is the path it was started from.
    const std::vector<std::string> record = testing::WaitForRecord(folder / "record");
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(fs::path(record[0]), installed / "KvetAdmin");
    EXPECT_EQ(run.Requested(), std::vector<std::string>{kClientUrls.schema_url});
    // The cleanup after the install must not take away the package the run was given.
    EXPECT_TRUE(fs::exists(folder / "package" / "KvetAdmin.tar.gz"));
}

TEST(FullInstallPipelineTest, ARefusedPathSendsTheUserBackAndACancelThereInstallsNothing) {
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    folder.Write("file", "a file, not a folder");
    FullInstallRun run(server, folder, AppArchive(folder), TextPath(testing::SchemaDocument()));
    // A folder cannot be made below a regular file, so CheckPreferences reports an issue and sends
    // the pipeline back to WaitUserPreferences.
    run.StartWith(folder / "file" / "sub");

    // The window is back on the preferences page with the issue, and the path the command
    // line gave.
    run.RunUntil([&] { return run.Window().path_issue != 0; });
    // A second wait, because the issue and the restored path may reach the window separately. The
    // path is accepted with or without the product folder.
    run.RunUntil([&] {
        return run.Window().install_path == (folder / "given" / "KvetAdmin").string() ||
               run.Window().install_path == (folder / "given").string();
    });
    EXPECT_EQ(run.Window().page, State::Preferences);
    // Exactly one line: the issue is reset once it is reported, so the next pass through
    // WaitUserPreferences asks the user again instead of looping.
    EXPECT_EQ(run.capture.LinesWith("Get preference issues").size(), 1u);

    run.Emit<events::CancelInstallClicked>();
    run.Emit<events::CancelInstallDecision<true>>();
    run.RunQueue();
    // The dialog controller gives this exit code. The pipeline is merely closed and does not reach
    // its last stage, which is why neither a Done event nor the exit code line may appear.
    EXPECT_EQ(run.Exits(), std::vector<int>{0});
    EXPECT_TRUE(run.status.dones.empty());
    EXPECT_TRUE(run.status.finished.empty());
    EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE"));
    // The path is checked before the schema is fetched, so a refused path costs no request.
    EXPECT_TRUE(run.Requested().empty());
    EXPECT_FALSE(fs::exists(folder / "given"));
}

// A cancel confirmed while the deployment runs waits for it: the window stays and says so,
// the deployed folder gets its maintenance copy, and the run ends with the exit code of a
// new version in place.
TEST(FullInstallPipelineTest, ACancelDuringDeploymentWaitsForItAndEndsWithTheDeployedCode) {
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    FullInstallRun run(server, folder, AppArchive(folder), TextPath(testing::SchemaDocument()));
    run.StartWith(folder / "apps");
    // The stage's name in the log shows that the pipeline has reached the deployment. A cancel
    // before that point would end the run at once and test something else.
    run.RunUntil([&] { return run.capture.Has("DeployToDstPath]"); });

    run.Emit<events::CancelInstallClicked>();
    run.Emit<events::CancelInstallDecision<true>>();
    // With the deployment marked as one that must finish, the confirmed cancel may not end the run
    // yet; the window shows that it is finishing instead.
    EXPECT_TRUE(run.Exits().empty());
    EXPECT_TRUE(run.Window().finishing);
    EXPECT_TRUE(run.Window().visible);
    EXPECT_FALSE(run.Window().cancel_popup);
    // Closing the window again changes nothing.
    run.Emit<events::CancelInstallClicked>();
    EXPECT_FALSE(run.Window().cancel_popup);

    run.RunUntil([&] { return !run.Exits().empty(); });
    // Not 0, which a cancel on the preferences page gives: here a new version is in place, and the
    // code has to tell the caller so.
    EXPECT_EQ(run.Exits(), std::vector<int>{kUpdateDeployedExitCode});
    const fs::path installed = folder / "apps" / "KvetAdmin";
    // Comparing the whole content shows that the deployment ran to its end and was not cut short
    // by the cancel.
    EXPECT_EQ(ovra::test::TempFolder::ReadFile(installed / "KvetAdmin"),
              testing::RecordingScript(folder / "record"));
    EXPECT_TRUE(fs::is_regular_file(installed / "maintenance"));
    // An archive names no version.
    EXPECT_TRUE(
        run.capture.Has("Installation cancelled by the user after its deployment: a "
                        "version not known is installed in"));
    // An unknown version must be put in words and not printed as a row of zeros.
    EXPECT_FALSE(run.capture.Has("0.0.0.0"));
    // Neither the finish page nor the application.
    EXPECT_TRUE(run.status.dones.empty());
    EXPECT_FALSE(run.capture.Has("Installation finished"));
    // The run is torn down before the record is looked for, so that a start late in the run would
    // still be noticed.
    run.TearDown();
    EXPECT_FALSE(fs::exists(folder / "record"));
}

TEST(FullInstallPipelineTest, AFailureShowsTheFailurePageWhoseCloseEndsWithOne) {
    ovra::test::TestHttpServer server;
    struct Case {
        const char* name;
        std::string schema;
        int error;
        const char* line;
        // The package's bytes, in place of the application's archive, when given.
        const char* package = nullptr;
    };
    // The error numbers follow from the failing stage. A schema that cannot be fetched and one
    // without a linux_rpm entry both end as SchemaNotObtained, 1. The HTML page passes as a
    // downloaded file and is refused by the deployer, which gives NoDeployer, 2.
    const Case cases[] = {
        {"schema error status", "/status?code=500", 1, "Installer got error!"},
        {"no rpm in the schema",
         TextPath(R"({"product_name": "KvetAdmin", "linux": {"download_name":
             "KvetAdmin.tar.gz", "executable_name": "KvetAdmin"}})"),
         1, "Unable select proper schema"},
        // Said as a damaged archive, not as a full disk.
        {"package that is no archive", TextPath(testing::SchemaDocument()), 2,
         "Deploy to dst error", "<html>502 Bad Gateway</html>"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that the check for a missing "apps" folder cannot be
        // upset by an earlier case.
        ovra::test::TempFolder folder;
        fs::path package = AppArchive(folder);
        // Writes over the archive made just above, under the same name, so only the content
        // differs from a good package.
        if (c.package) package = folder.Write("package/KvetAdmin.tar.gz", c.package);
        FullInstallRun run(server, folder, package, c.schema);
        run.StartWith(folder / "apps");
        run.RunUntil([&] { return run.Window().page == State::Failure; });
        EXPECT_EQ(run.status.dones, (std::vector<std::pair<bool, int>>{{false, c.error}}))
            << c.name;
        EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        EXPECT_TRUE(testing::FailurePageHasTexts(run.Window())) << c.name;
        // The failure page stays until the user closes it, and no exit code is given before that.
        EXPECT_TRUE(run.Exits().empty()) << c.name;

        // On the failure page the click alone ends the run; no cancel decision is needed. The code
        // is 1 because nothing was deployed.
        run.Emit<events::CancelInstallClicked>();
        EXPECT_EQ(run.Exits(), std::vector<int>{1}) << c.name;
        // Holds for the damaged package too, where the deployment had already begun.
        EXPECT_FALSE(fs::exists(folder / "apps")) << c.name;
    }
}

// A run that fails once its new version is in place says so: the failure page's close ends
// it with the deployed code, and the log names what is installed.
TEST(FullInstallPipelineTest, AFailureAfterTheDeploymentEndsWithTheDeployedCode) {
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    // Both entries name a program the archive does not contain. The linux_rpm entry is still
    // needed to get past the schema selection, so the run deploys normally and fails only when it
    // looks for the program to start.
    const std::string schema =
        R"({"product_name": "KvetAdmin", "linux": {"download_name": "KvetAdmin.tar.gz",
            "executable_name": "NoSuchProgram"}, "linux_rpm": {"download_name":
            "kvetadmin.rpm", "executable_name": "NoSuchProgram"}})";
    FullInstallRun run(server, folder, AppArchive(folder), TextPath(schema));
    run.StartWith(folder / "apps");
    // The finish page comes first even here, since the executable is looked up only after the user
    // presses the button.
    run.RunUntil([&] { return run.Window().page == State::Finished; });
    run.Emit<events::FinishInstallClicked>();
    run.RunUntil([&] { return run.Window().page == State::Failure; });
    EXPECT_TRUE(testing::FailurePageHasTexts(run.Window()));
    // This is what sets the page apart from an ordinary failure: closing it gives the deployed
    // code below and not 1.
    EXPECT_TRUE(run.Window().deployed);
    EXPECT_TRUE(run.capture.Has(
        "The run failed after its deployment: a version not known is installed in"));
    EXPECT_FALSE(run.capture.Has("0.0.0.0"));
    run.Emit<events::CancelInstallClicked>();
    EXPECT_EQ(run.Exits(), std::vector<int>{kUpdateDeployedExitCode});
    // The failed start undoes nothing: the installed folder keeps its maintenance copy.
    EXPECT_TRUE(fs::is_regular_file(folder / "apps" / "KvetAdmin" / "maintenance"));
}

}  // namespace
}  // namespace ovra::zenkard
