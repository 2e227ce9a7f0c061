#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/events.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/log_capture.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
#include "installer/platform/rpm_test_support.h"
#include "libs/installer/implementation/stages/install_folder_lock.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::PipelineTestContext;
using testing::RoutedHttpClient;
using testing::TextPath;
using State = InstallationPropertiesDialogState;

// rpm runs against a private database under a temporary home for the whole program.
const testing::RpmHome* const kHome = testing::RpmHome::Register();

// The package name under which the installer deploys and finds the application.
const char kPackage[] = "kvetadmin";

const std::string kRpmSchema = TextPath(
    R"({"product_name": "KvetAdmin",
        "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "run"},
        "linux": {"download_name": "KvetAdmin.tar.gz", "executable_name": "run"}})");

// One DO_UPDATE run with the window's controller, the server's documents and package routed
// to the local server. The run is driven through the window's events as a user would.
struct UpdateRun {
    PipelineTestContext test;
    LogCapture capture;
    std::vector<int> exits;
    std::vector<int> progress;
    std::vector<status::Done> done;
    std::unique_ptr<RoutedHttpClient> client;
    const RoutedHttpClient* routed = nullptr;
    EventConnector recorder{test.shell.eventSystem};
    std::optional<InstallationPropertiesDialogController> dialog;
    std::optional<UpdatePipelineController> controller;
    UpdateUrls urls = SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin);

    UpdateRun(ovra::test::TestHttpServer& server, const fs::path& installPath,
              const std::string& schemaPath, const std::string& packagePath) {
        test.shell.options.mode.value = InstallerMode::DO_UPDATE;
        test.shell.options.install_path.value = installPath.wstring();
        client = std::make_unique<RoutedHttpClient>(
            server.Port(), std::map<std::string, std::string>{
                               {urls.schema_url, schemaPath},
                               {urls.download_url + "/kvetadmin.rpm", packagePath}});
        routed = client.get();
        recorder.Connect<events::ShouldClose>(
            [this](const events::ShouldClose& e) { exits.push_back(e.code); });
        recorder.Connect<status::Progress>(
            [this](const status::Progress& e) { progress.push_back(e.percent); });
        recorder.Connect<status::Done>([this](const status::Done& e) { done.push_back(e); });
    }

    void Start() {
        dialog.emplace(test.context);
        controller.emplace(test.context, std::move(client));
        test.RunUntil([&] { return !done.empty(); });
        test.RunQueue();
    }

    // The user presses the button of the page the run ended on; returns the exit codes.
    std::vector<int> PressButton() {
        if (dialog->State().page == State::Finished) {
            test.shell.eventSystem.Emit<events::FinishInstallClicked>();
        } else {
            test.shell.eventSystem.Emit<events::CancelInstallClicked>();
        }
        test.RunUntil([&] { return !exits.empty(); });
        test.RunQueue();
        return exits;
    }

    std::vector<std::string> Undone() {
        std::vector<std::string> stages;
        for (const std::string& line : capture.LinesWith("UpdatePipeline - Undo stage ")) {
            const std::size_t at = line.find("Undo stage ") + 11;
            stages.push_back(line.substr(at, line.find(':', at) - at));
        }
        return stages;
    }
};

TEST(UpdatePipelineTest, AFailureBeforeTheDownloadShowsTheFailurePageAndClosingItEndsWithOne) {
    ovra::test::TestHttpServer server;
    testing::TempFolder folder;
    struct Case {
        const char* name;
        std::string schema;
        InstallerErrorCode code;
        const char* line;  // empty: the stage logs nothing of its own
        std::vector<std::string> undone;
    };
    const Case cases[] = {
        {"schema not obtained",
         "/status?code=500",
         InstallerErrorCode::SchemaNotObtained,
         "",
         {"3", "2", "1", "0"}},
        {"schema without an rpm package",
         TextPath(R"({"product_name": "KvetAdmin", "linux":
                       {"download_name": "KvetAdmin.tar.gz", "executable_name": "run"}})"),
         InstallerErrorCode::SchemaNotObtained,
         "Unable select proper schema",
         {"4", "3", "2", "1", "0"}},
    };
    for (const Case& c : cases) {
        UpdateRun run(server, folder.Path() / "KvetAdmin", c.schema, "/status?code=404");
        run.Start();
        ASSERT_EQ(run.done.size(), 1u) << c.name;
        EXPECT_FALSE(run.done[0].ok) << c.name;
        EXPECT_EQ(run.done[0].code, c.code) << c.name;
        EXPECT_EQ(run.dialog->State().page, State::Failure) << c.name;
        EXPECT_TRUE(testing::FailurePageHasTexts(run.dialog->State())) << c.name;
        if (*c.line) {
            EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        }
        EXPECT_EQ(run.Undone(), c.undone) << c.name;
        EXPECT_TRUE(run.capture.Has("Installer got error!")) << c.name;
        EXPECT_EQ(run.routed->Requested(), std::vector<std::string>{run.urls.schema_url}) << c.name;
        EXPECT_TRUE(run.progress.empty()) << c.name;
        // The failure is not reported as success when the user closes the page.
        EXPECT_EQ(run.PressButton(), std::vector<int>{1}) << c.name;
        EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << c.name;
        EXPECT_FALSE(fs::exists(folder.Path() / "KvetAdmin")) << c.name;
    }
}

// The installed application's version and what its program prints when started.
struct Installed {
    std::string version;
    std::string output;
};

Installed InstalledApp(const fs::path& installPath) {
    Installed installed;
    installed.version =
        testing::CommandOutput(L"rpm", {L"--query", L"--queryformat", L"%{VERSION}", L"kvetadmin"});
    installed.output = testing::CommandOutput((installPath / "bin/run").wstring(), {});
    return installed;
}

class UpdatePipelineRpmTest : public ::testing::Test {
protected:
    struct Packages {
        testing::TempFolder folder;
        fs::path v1 = testing::BuildPackage(folder.Path(), kPackage, "1.0", std::nullopt);
        fs::path v2 = testing::BuildPackage(folder.Path(), kPackage, "2.0", std::nullopt);
    };
    static const Packages& Built() {
        static const Packages packages;
        return packages;
    }

    // Version 1.0 installed as an earlier installation left it.
    void SetUp() override {
        SKIP_UNLESS_PRIVATE_RPM();
        ASSERT_EQ(::getuid(), 0u) << "the system-wide rpm database is the test home's";
        installPath_ = folder_.Path() / "KvetAdmin";
        testing::CommandOutput(
            L"rpm", {L"--install", L"--prefix", installPath_.wstring(), Built().v1.wstring()});
    }
    void TearDown() override {
        if (!installPath_.empty()) testing::CommandOutput(L"rpm", {L"--erase", L"kvetadmin"});
    }

    testing::TempFolder folder_;
    fs::path installPath_;
};

TEST_F(UpdatePipelineRpmTest, ReplacesTheInstalledVersionAndStartsTheNewOneOnTheFinishButton) {
    ovra::test::TestHttpServer server;
    UpdateRun run(server, installPath_, kRpmSchema, "/status?code=404");
    // A package already on disk is taken as it is, without a download.
    run.test.shell.options.archive_file.value = Built().v2.wstring();
    run.Start();
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_TRUE(run.done[0].ok);
    EXPECT_EQ(run.dialog->State().page, State::Finished);
    EXPECT_EQ(run.progress, std::vector<int>{98});
    EXPECT_TRUE(run.capture.Has("GetUserInfo => per_user=false"));
    EXPECT_TRUE(run.capture.Has("Update finished, wait user"));
    // Nothing starts before the user asks for it.
    EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE"));
    EXPECT_TRUE(fs::is_regular_file(installPath_ / "maintenance"));

    EXPECT_EQ(run.PressButton(), std::vector<int>{0});
    EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0"));
    EXPECT_FALSE(run.capture.Has("Installer got error!"));
    const Installed installed = InstalledApp(installPath_);
    EXPECT_EQ(installed.version, "2.0");
    EXPECT_EQ(installed.output, "2.0\n");
    EXPECT_TRUE(fs::exists(Built().v2)) << "a package given on the command line is kept";
}

TEST_F(UpdatePipelineRpmTest, AFailedUpdateLeavesTheOldVersionInstalledAndStarting) {
    ovra::test::TestHttpServer server;
    struct Case {
        const char* name;
        std::string package;
        InstallerErrorCode code;
        const char* line;
    };
    const Case cases[] = {
        {"truncated package", "/short?n=40000", InstallerErrorCode::SchemaNotObtained,
         "UpdatePipeline - Rollback 6 -> 0"},
        {"error status", "/status?code=503", InstallerErrorCode::SchemaNotObtained,
         "UpdatePipeline - Rollback 6 -> 0"},
        // Said as a damaged package, not as a full disk.
        {"not an rpm package", "/bytes?n=40000", InstallerErrorCode::NoDeployer,
         "is no package rpm can read"},
    };
    for (const Case& c : cases) {
        UpdateRun run(server, installPath_, kRpmSchema, c.package);
        run.Start();
        ASSERT_EQ(run.done.size(), 1u) << c.name;
        EXPECT_FALSE(run.done[0].ok) << c.name;
        EXPECT_FALSE(run.done[0].deployed) << c.name;
        EXPECT_EQ(run.done[0].code, c.code) << c.name;
        EXPECT_TRUE(testing::FailurePageHasTexts(run.dialog->State())) << c.name;
        EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        EXPECT_EQ(run.PressButton(), std::vector<int>{1}) << c.name;
        const Installed installed = InstalledApp(installPath_);
        EXPECT_EQ(installed.version, "1.0") << c.name;
        EXPECT_EQ(installed.output, "1.0\n") << c.name;
        EXPECT_FALSE(fs::exists(installPath_ / "maintenance")) << c.name;
        // A download that completed moved the window's progress up to 80, and no further
        // without a deployment.
        if (c.code == InstallerErrorCode::NoDeployer) {
            ASSERT_FALSE(run.progress.empty()) << c.name;
            EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end())) << c.name;
            EXPECT_EQ(run.progress.back(), 80) << c.name;
        }
    }
}

// After the deployment the new version is in place: a failure from there on (here the
// executable the schema names is not in the package) says so with its exit code, and the
// maintenance copy renamed into place runs the next update.
TEST_F(UpdatePipelineRpmTest, AFailureAfterTheDeploymentEndsWithTheDeployedCode) {
    ovra::test::TestHttpServer server;
    const std::string schema = TextPath(
        R"({"product_name": "KvetAdmin",
            "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "missing"}})");
    UpdateRun run(server, installPath_, schema, "/status?code=404");
    run.test.shell.options.archive_file.value = Built().v2.wstring();
    run.Start();
    ASSERT_EQ(run.done.size(), 1u);
    ASSERT_TRUE(run.done[0].ok);
    EXPECT_TRUE(fs::is_regular_file(installPath_ / "maintenance"));

    run.test.shell.eventSystem.Emit<events::FinishInstallClicked>();
    run.test.RunUntil([&] { return run.done.size() == 2; });
    run.test.RunQueue();
    EXPECT_FALSE(run.done[1].ok);
    EXPECT_TRUE(run.done[1].deployed);
    EXPECT_TRUE(run.capture.Has("Unable to find exe path"));
    EXPECT_EQ(run.dialog->State().page, State::Failure);
    EXPECT_TRUE(testing::FailurePageHasTexts(run.dialog->State()));
    EXPECT_EQ(run.PressButton(), std::vector<int>{kUpdateDeployedExitCode});
    EXPECT_EQ(InstalledApp(installPath_).version, "2.0");
}

// Once the package is deployed, a maintenance copy that cannot be renamed into place (here
// its name is taken by a folder) fails the update with the deployed code: the new version is
// in place, what stood under that name stays, and nothing prepared is left.
TEST_F(UpdatePipelineRpmTest, AFailedRenameOfTheMaintenanceCopyEndsWithTheDeployedCode) {
    ovra::test::TestHttpServer server;
    fs::create_directories(installPath_ / "maintenance");
    std::ofstream((installPath_ / "maintenance/notes").string()) << "kept";
    UpdateRun run(server, installPath_, kRpmSchema, "/status?code=404");
    run.test.shell.options.archive_file.value = Built().v2.wstring();
    run.Start();
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_FALSE(run.done[0].ok);
    EXPECT_TRUE(run.done[0].deployed);
    EXPECT_EQ(run.done[0].code, InstallerErrorCode::DeploymentFailed);
    EXPECT_TRUE(run.capture.Has("Inject updater error"));
    EXPECT_EQ(run.dialog->State().page, State::Failure);
    EXPECT_TRUE(testing::FailurePageHasTexts(run.dialog->State()));
    EXPECT_EQ(run.PressButton(), std::vector<int>{kUpdateDeployedExitCode});
    const Installed installed = InstalledApp(installPath_);
    EXPECT_EQ(installed.version, "2.0");
    EXPECT_EQ(installed.output, "2.0\n");
    EXPECT_EQ(ovra::test::TempFolder::ReadFile(installPath_ / "maintenance/notes"), "kept");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(installPath_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The folder's lock file stays between runs by design.
    EXPECT_EQ(names, (std::vector<std::string>{InstallFolderLock::kFileName, "bin", "maintenance"}));
}

}  // namespace
}  // namespace ovra::zenkard
