/*
 * Runs the self-update pipeline against a local HTTP server and checks which program it starts,
 * with which arguments, and what it leaves on disk. SelfUpdateRun lays out a small installed tree
 * whose maintenance program is a script that records its own start; its Run method connects the
 * recorders, lets the controller work until a close event and copies the requested addresses.
 * Tests wait for the script's record when a start is expected and check that it is absent after a
 * failure. The undo lines in the log show how far a failed run got.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "communication/async_http/test_http_server.h"
#include "installer/app/events.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"
#include "installer/app/test_programs.h"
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
using testing::RecordingScript;
using testing::RoutedHttpClient;
using testing::TextPath;

// The installer's own version, the local one when no application version is given.
const char kOwnVersion[] = "22.7248.45.0";

// One SELF_UPDATE run against the local server, with the temporary folder of its own.
struct SelfUpdateRun {
    testing::TempFolder folder;
    // Initialised after folder, whose path it needs; the pipeline's temporary folders then land in
    // the same folder as the installed tree, where LeftInTmp can find them.
    testing::ScopedEnv tmpdir{"TMPDIR", folder.Path().string()};
    fs::path installed = folder.Path() / "installed" / "KvetAdmin";
    fs::path record = folder.Path() / "started";
    PipelineTestContext test;
    LogCapture capture;
    std::vector<int> exits;
    std::vector<status::Done> done;
    std::vector<int> progress;
    std::vector<std::string> requested;
    // The addresses of the installer's own documents, although the target option names the
    // application.
    UpdateUrls urls = SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdminInstaller);

    SelfUpdateRun() {
        fs::create_directories(installed / "bin");
        folder.Write("installed/KvetAdmin/maintenance", RecordingScript(record));
        // The script has to be executable, as the pipeline starts a copy of it.
        fs::permissions(installed / "maintenance", fs::owner_all);
        folder.Write("installed/KvetAdmin/bin/KvetAdmin", "application");
        test.shell.options.mode.value = InstallerMode::SELF_UPDATE;
        test.shell.options.target.value = InstallerTarget::KvetAdmin;
        test.shell.options.install_path.value = installed.wstring();
    }

    void Run(ovra::test::TestHttpServer& server, std::map<std::string, std::string> routes) {
        // Local to Run but declared before the controller, so it is destroyed after it and still
        // hears events sent while the controller shuts down.
        EventConnector recorder(test.shell.eventSystem);
        recorder.Connect<events::ShouldClose>(
            [this](const events::ShouldClose& e) { exits.push_back(e.code); });
        recorder.Connect<status::Done>([this](const status::Done& e) { done.push_back(e); });
        recorder.Connect<status::Progress>(
            [this](const status::Progress& e) { progress.push_back(e.percent); });
        auto client = std::make_unique<RoutedHttpClient>(server.Port(), std::move(routes));
        const RoutedHttpClient& routed = *client;
        SelfUpdatePipelineController controller(test.context, std::move(client));
        test.RunUntil([&] { return !exits.empty(); });
        test.RunQueue();
        requested = routed.Requested();
    }

    // The folders left in the run's temporary folder besides the installed tree.
    std::vector<std::string> LeftInTmp() const {
        // Lists files as well as folders. The record file lies in this folder too, so an empty
        // result also means that no start was recorded.
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "installed") left.push_back(name);
        }
        return left;
    }

    std::vector<std::string> Undone() {
        std::vector<std::string> stages;
        for (const std::string& line : capture.LinesWith("SelfUpdatePipeline - Undo stage ")) {
            // 11 is the length of "Undo stage ", so at points to the stage number, which ends at
            // the colon: a line containing "Undo stage 10:" yields "10". Without a colon the rest
            // of the line would be taken, as substr cuts an overlong count.
            const std::size_t at = line.find("Undo stage ") + 11;
            stages.push_back(line.substr(at, line.find(':', at) - at));
        }
        return stages;
    }
};

TEST(SelfUpdatePipelineTest, WithoutANewerInstallerTheMaintenanceCopyRunsTheUpdate) {
    ovra::test::TestHttpServer server;
    // The server's installer version against the installer's own.
    for (const std::string remote : {kOwnVersion, "22.7248.44.9", "21.9999.99.99"}) {
        // The remote versions are equal, lower in the third number, and lower in the first while
        // higher in the second. The last shows that numbers are compared from the left: 21 against
        // 22 decides, whatever 9999 says.
        SelfUpdateRun run;
        // Only the version document has a route; a request for a schema or a package would get
        // 404.
        run.Run(server, {{run.urls.version_url, TextPath(remote)}});
        EXPECT_EQ(run.exits, std::vector<int>{0}) << remote;
        EXPECT_TRUE(
            run.capture.Has("Installer local version same or newer than remote version, "
                            "proceeding with maintenance copy"))
            << remote;
        EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0")) << remote;
        EXPECT_TRUE(run.progress.empty()) << remote;
        const std::vector<std::string> started = testing::WaitForRecord(run.record);
        ASSERT_FALSE(started.empty()) << remote;
        // The copy runs from a temporary folder, not from the installed tree it updates.
        const fs::path program = started[0];
        EXPECT_EQ(program.filename(), "maintenance") << remote;
        EXPECT_EQ(program.parent_path().filename(), "KvetAdmin") << remote;
        // Three levels up from the program is the run's folder: the copy has a folder of its own
        // there, with KvetAdmin inside it.
        EXPECT_EQ(program.parent_path().parent_path().parent_path(), run.folder.Path()) << remote;
        EXPECT_NE(program.parent_path(), run.installed) << remote;
        EXPECT_TRUE(fs::exists(program)) << "the started copy keeps its files";
        // The program runs from the copy, but --install_path names the installed tree, which is
        // the one to update.
        EXPECT_EQ(std::vector<std::string>(started.begin() + 1, started.end()),
                  (std::vector<std::string>{"--suicide", "--target", "0", "--install_path",
                                            run.installed.string(), "--mode", "4",
                                            "--installer_mode_version", "1"}))
            << remote;
        EXPECT_EQ(run.requested, std::vector<std::string>{run.urls.version_url}) << remote;
    }
}

// download_name has no archive ending: the package is the installer program itself. The failure
// table below offers an entry named a.tar.gz instead, which SelectSchemaFileInstaller turns down.
const std::string kInstallerSchema = TextPath(
    R"({"product_name": "KvetAdminInstaller",
        "linux": {"download_name": "KvetAdminInstaller", "executable_name": "KvetAdminInstaller"}})");

TEST(SelfUpdatePipelineTest, ANewerInstallerIsDownloadedAndStartedAndKeepsItsFiles) {
    ovra::test::TestHttpServer server;
    SelfUpdateRun run;
    const std::string package = run.urls.download_url + "/KvetAdminInstaller";
    // Newer in its last number only.
    run.Run(server, {{run.urls.version_url, TextPath("22.7248.45.1")},
                     {run.urls.schema_url, kInstallerSchema},
                     {package, TextPath(RecordingScript(run.record))}});
    EXPECT_EQ(run.exits, std::vector<int>{0});
    EXPECT_TRUE(run.capture.Has("Update needed, proceeding with installer update"));
    // The download reports nothing, being set to hidden, so the deployment's single value is all
    // that is seen.
    EXPECT_EQ(run.progress, std::vector<int>{98});
    EXPECT_EQ(run.requested,
              (std::vector<std::string>{run.urls.version_url, run.urls.schema_url, package}));
    const std::vector<std::string> started = testing::WaitForRecord(run.record);
    ASSERT_FALSE(started.empty());
    const fs::path program = started[0];
    EXPECT_EQ(program.filename(), "KvetAdminInstaller");
    EXPECT_TRUE(fs::exists(program)) << "the started installer keeps its file";
    // Same arguments as for the maintenance copy, since both branches pass through
    // SetupInstallerArgs.
    EXPECT_EQ(std::vector<std::string>(started.begin() + 1, started.end()),
              (std::vector<std::string>{"--suicide", "--target", "0", "--install_path",
                                        run.installed.string(), "--mode", "4",
                                        "--installer_mode_version", "1"}));
    // The installed tree is the started installer's to update, not this run's.
    EXPECT_TRUE(fs::exists(run.installed / "maintenance"));
    EXPECT_TRUE(fs::exists(run.installed / "bin/KvetAdmin"));
}

TEST(SelfUpdatePipelineTest, AFailureEndsWithOneStartsNothingAndLeavesNoTemporaryFiles) {
    ovra::test::TestHttpServer server;
    // version, schema and package are server paths for the three documents; blank ones belong to
    // requests the run never gets to make.
    struct Case {
        const char* name;
        std::string version, schema, package;
        bool maintenance;  // the installed tree holds its maintenance program
        // Expected in the done event, while the exit code is 1 in each case. A truncated package
        // is reported as SchemaNotObtained too.
        InstallerErrorCode code;
        const char* line;
        // Stage numbers from the failed stage back to 0. After a newer version the list jumps from
        // 10 to 5, because stages 6 to 9, the maintenance branch, were never run.
        std::vector<std::string> undone;
    };
    const Case cases[] = {
        {"version not obtained",
         "/status?code=500",
         "",
         "",
         true,
         InstallerErrorCode::None,
         "Installer got error!",
         {"4", "3", "2", "1", "0"}},
        {"garbage version document",
         TextPath("<html>"),
         "",
         "",
         true,
         InstallerErrorCode::None,
         "Installer got error!",
         {"4", "3", "2", "1", "0"}},
        {"schema not obtained",
         TextPath("99.0"),
         "/status?code=404",
         "",
         true,
         InstallerErrorCode::SchemaNotObtained,
         "Installer got error!",
         {"10", "5", "4", "3", "2", "1", "0"}},
        {"no installer in the schema",
         TextPath("99.0"),
         TextPath(R"({"product_name": "KvetAdminInstaller",
                      "linux": {"download_name": "a.tar.gz", "executable_name": "a"}})"),
         "",
         true,
         InstallerErrorCode::SchemaNotObtained,
         "Unable select proper schema for portable",
         {"11", "10", "5", "4", "3", "2", "1", "0"}},
        {"truncated installer",
         TextPath("99.0"),
         kInstallerSchema,
         "/short?n=40000",
         true,
         InstallerErrorCode::SchemaNotObtained,
         "Installer got error!",
         {"13", "12", "11", "10", "5", "4", "3", "2", "1", "0"}},
        {"no maintenance program installed",
         TextPath(kOwnVersion),
         "",
         "",
         false,
         InstallerErrorCode::None,
         "Unable to get maintenance exe path",
         {"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}},
    };
    for (const Case& c : cases) {
        SelfUpdateRun run;
        // The rest of the tree stays, so copying it succeeds and the run gets as far as stage 9,
        // GetMaintenanceExe.
        if (!c.maintenance) fs::remove(run.installed / "maintenance");
        run.Run(server, {{run.urls.version_url, c.version},
                         {run.urls.schema_url, c.schema},
                         {run.urls.download_url + "/KvetAdminInstaller", c.package}});
        EXPECT_EQ(run.exits, std::vector<int>{1}) << c.name;
        ASSERT_EQ(run.done.size(), 1u) << c.name;
        EXPECT_EQ(run.done[0].code, c.code) << c.name;
        EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        EXPECT_EQ(run.Undone(), c.undone) << c.name;
        EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << c.name;
        EXPECT_FALSE(run.capture.Has("Run application error")) << c.name;
        // There is no wait here: the undone list above already shows that the run ended before
        // RunApp, so no late record can appear.
        EXPECT_FALSE(fs::exists(run.record)) << c.name;
        EXPECT_EQ(run.LeftInTmp(), std::vector<std::string>{}) << c.name;
    }
}

}  // namespace
}  // namespace ovra::zenkard
