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
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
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
using State = InstallationPropertiesDialogState;

const std::string kSchema =
    R"({"product_name": "KvetAdmin",
        "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "KvetAdmin"},
        "linux": {"download_name": "KvetAdmin.tar.gz", "executable_name": "KvetAdmin"}})";

// The user's answer on the update-offer page; None only for runs that fail before it.
// DisplayLost: the display ends under the shown offer. The last two end the run right after
// the document in OfferRun::closeAfter was asked for, before the offer is shown: the user's
// confirmed cancel, the display's loss.
enum class Answer {
    Accept,
    Decline,
    DisplayLost,
    None,
    CancelWhileLoading,
    DisplayLostWhileLoading
};

// An installed tree with the recording application, a recording program standing for the
// running installer (its AppImage), and the server's documents.
struct OfferRun {
    ovra::test::TempFolder folder;
    RecordingApp installer{folder, "installer"};
    std::optional<RecordingApp> app;               // the installed application, when there is one
    std::map<std::string, std::string> documents;  // schema and version, by address
    std::string closeAfter;  // the address whose request the run is ended after
    UpdateUrls urls = SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin);
    std::optional<InstallerModeVersion> modeVersion = InstallerModeVersion::Current;

    std::vector<int> exits;
    std::vector<status::Done> failures;
    bool failurePageClosed = false;  // the test pressed the failure page's button
    State state;                     // the window's state at the end
    LogCapture capture;

    OfferRun() {
        fs::create_directories(folder / "tree" / "bin");
        documents[urls.schema_url] = TextPath(kSchema);
        documents[urls.version_url] = TextPath("2.0.0.0");
    }
    void Install() { app.emplace(folder, "tree/bin/KvetAdmin"); }
};

// Runs ASK_UPDATE in-process with the window's controller, answering the offer as the
// user would through the window's events, until the run is asked to end. A failure page
// shown is closed by its button while there is a display; without one the run stops here
// and is left to end by itself.
void RunOffer(ovra::test::TestHttpServer& server, Answer answer, OfferRun& run) {
    ScopedEnv appImage("APPIMAGE", run.installer.Path().string());
    PipelineTestContext test;
    InstallerProgramOptionsData& options = test.shell.options;
    options.mode.value = InstallerMode::ASK_UPDATE;
    options.cur_version.value = L"1.0.0.0";
    options.install_path.value = (run.folder / "tree").wstring();
    options.installer_mode_version.value = run.modeVersion;
    EventConnector events(test.shell.eventSystem);
    bool closed = false;
    events.Connect<events::ShouldClose>([&](const events::ShouldClose& e) {
        run.exits.push_back(e.code);
        closed = true;
    });
    events.Connect<status::Done>([&](const status::Done& e) { run.failures.push_back(e); });

    auto client = std::make_unique<RoutedHttpClient>(server.Port(), run.documents);
    const RoutedHttpClient& requests = *client;
    InstallationPropertiesDialogController dialog(test.context);
    UpdateWindowPipelineController controller(test.context, std::move(client));
    const EventQueuer user = test.context.GetEventQueuer();
    const bool whileLoading =
        answer == Answer::CancelWhileLoading || answer == Answer::DisplayLostWhileLoading;
    const bool displayLost =
        answer == Answer::DisplayLost || answer == Answer::DisplayLostWhileLoading;
    bool answered = false;
    for (;;) {
        // A task pass takes only the tasks queued before it: an answer to the request
        // awaited here waits in the queue behind the user's events posted next.
        test.RunUntil([&] {
            if (closed || dialog.State().page == State::Failure) return true;
            if (answered) return false;
            if (!whileLoading) return dialog.State().preferences_received;
            const std::vector<std::string>& asked = requests.Requested();
            return std::find(asked.begin(), asked.end(), run.closeAfter) != asked.end();
        });
        if (closed) break;
        if (dialog.State().page == State::Failure) {
            if (displayLost) break;
            user.Emit<events::CancelInstallClicked>();  // the failure page's only button
            run.failurePageClosed = true;
            test.RunUntil([&] { return closed; });
            break;
        }
        answered = true;
        if (displayLost) {
            user.Emit<Events::System::DisplayLost>();
        } else if (answer == Answer::Accept) {
            user.Emit<events::StartInstallClicked>();  // "Обновить"
        } else {
            user.Emit<events::CancelInstallClicked>();  // the window's close button
            user.Emit<events::CancelInstallDecision<true>>();
        }
    }
    test.RunQueue();
    run.state = dialog.State();
}

bool HasWords(const std::vector<std::string>& words, const std::vector<std::string>& part) {
    return std::search(words.begin(), words.end(), part.begin(), part.end()) != words.end();
}

TEST(UpdateWindowPipelineTest, AcceptedStartsTheInstallerInItsMaintenanceMode) {
    ovra::test::TestHttpServer server;
    struct Case {
        InstallerModeVersion modeVersion;
        const char* mode;
        bool suicide;
    };
    // A run started by an old maintenance copy does the update itself.
    const Case cases[] = {{InstallerModeVersion::Current, "3", false},
                          {InstallerModeVersion::Legacy, "4", true}};
    for (const Case& c : cases) {
        OfferRun run;
        run.Install();
        run.modeVersion = c.modeVersion;
        RunOffer(server, Answer::Accept, run);
        EXPECT_EQ(run.exits, std::vector<int>{0}) << c.mode;
        EXPECT_EQ(run.state.local_version, (ApplicationVersion{1, 0, 0, 0}));
        EXPECT_EQ(run.state.remote_version, (ApplicationVersion{2, 0, 0, 0}));
        ASSERT_TRUE(run.installer.WaitUntilStarted()) << c.mode;
        const std::vector<std::string> words = run.installer.Args();
        EXPECT_TRUE(HasWords(words, {"--mode", c.mode})) << c.mode;
        EXPECT_TRUE(HasWords(words, {"--installer_mode_version", "1"})) << c.mode;
        EXPECT_EQ(std::count(words.begin(), words.end(), "--suicide"), c.suicide ? 1 : 0);
        EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0"));
        EXPECT_TRUE(run.failures.empty());
        // The installed application was left alone.
        EXPECT_FALSE(fs::exists(run.folder / "tree/bin/KvetAdmin.record.done"));
    }
}

TEST(UpdateWindowPipelineTest, DeclinedStartsTheInstalledApplication) {
    ovra::test::TestHttpServer server;
    OfferRun run;
    run.Install();
    RunOffer(server, Answer::Decline, run);
    EXPECT_EQ(run.exits, std::vector<int>{0});
    ASSERT_TRUE(run.app->WaitUntilStarted());
    const std::vector<std::string> words = run.app->Args();
    EXPECT_TRUE(HasWords(words, {"--no_update", "--multi_start", "--force_set_double_start"}));
    EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0"));
    EXPECT_FALSE(fs::exists(run.folder / "installer.record.done"));
}

// Every failure shows the failure page; closing it ends the run as a failure, and nothing
// is started.
TEST(UpdateWindowPipelineTest, AFailureEndsWithOneAfterTheFailurePage) {
    ovra::test::TestHttpServer server;
    struct Case {
        const char* name;
        Answer answer;
        bool installed;
        bool linkedOut;        // the installed name is a link to a program outside the tree
        const char* document;  // "schema" or "version": answered 404
        InstallerErrorCode code;
        const char* line;
        bool versions;  // whether the window got the server's version
    };
    const Case cases[] = {
        {"server has no schema", Answer::None, true, false, "schema",
         InstallerErrorCode::SchemaNotObtained, "Installer got error!", false},
        {"server has no version", Answer::None, true, false, "version", InstallerErrorCode::None,
         "Installer got error!", false},
        {"declined, nothing installed", Answer::Decline, false, false, "",
         InstallerErrorCode::NoLauncher, "Unable to find exe path", true},
        {"declined, the installed name leads out", Answer::Decline, false, true, "",
         InstallerErrorCode::NoLauncher, "lies outside", true},
        // Without a display the run ends by itself.
        {"display lost on the offer, nothing installed", Answer::DisplayLost, false, false, "",
         InstallerErrorCode::NoLauncher, "Unable to find exe path", true},
        // Closed while the version loads, which then fails.
        {"closed while loading, server has no version", Answer::CancelWhileLoading, true, false,
         "version", InstallerErrorCode::None, "Installer got error!", false},
        {"display lost while loading, server has no version", Answer::DisplayLostWhileLoading, true,
         false, "version", InstallerErrorCode::None, "Installer got error!", false},
    };
    for (const Case& c : cases) {
        OfferRun run;
        if (c.installed) run.Install();
        std::optional<RecordingApp> outside;
        if (c.linkedOut) {
            outside.emplace(run.folder, "outside");
            fs::create_symlink(outside->Path(), run.folder / "tree/bin/KvetAdmin");
        }
        if (std::string(c.document) == "schema") run.documents.erase(run.urls.schema_url);
        if (std::string(c.document) == "version") {
            run.documents.erase(run.urls.version_url);
            run.closeAfter = run.urls.version_url;
        }
        RunOffer(server, c.answer, run);
        EXPECT_EQ(run.exits, std::vector<int>{kFailedRunExitCode}) << c.name;
        EXPECT_EQ(run.state.page, State::Failure) << c.name;
        // Shown again after the declined offer hid the window; closed by its button only
        // while there is a display.
        EXPECT_TRUE(run.state.visible) << c.name;
        const bool displayLost =
            c.answer == Answer::DisplayLost || c.answer == Answer::DisplayLostWhileLoading;
        EXPECT_EQ(run.failurePageClosed, !displayLost) << c.name;
        ASSERT_EQ(run.failures.size(), 1u) << c.name;
        EXPECT_EQ(run.failures[0].code, c.code) << c.name;
        EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        EXPECT_TRUE(run.capture.Has("Installer got error!")) << c.name;
        EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << c.name;
        EXPECT_EQ(run.state.remote_version == (ApplicationVersion{2, 0, 0, 0}), c.versions)
            << c.name;
        // Nothing was started: neither the installer nor any program in or beside the tree.
        EXPECT_FALSE(run.capture.Has("RunApp")) << c.name;
        EXPECT_FALSE(fs::exists(run.folder / "installer.record.done")) << c.name;
        EXPECT_FALSE(fs::exists(run.folder / "outside.record.done")) << c.name;
    }
}

// Ended before the offer is shown, while the schema or the version loads, the offer is
// declined once it is asked: the installed application is started as a declined offer
// starts it, the run ends with 0 and the window stays hidden.
TEST(UpdateWindowPipelineTest, EndedBeforeTheOfferIsShownStartsTheInstalledApplication) {
    ovra::test::TestHttpServer server;
    struct Case {
        const char* name;
        bool schemaLate;  // else the version
        Answer answer;
    };
    const Case cases[] = {
        {"version late, cancel confirmed", false, Answer::CancelWhileLoading},
        {"version late, display lost", false, Answer::DisplayLostWhileLoading},
        {"schema late, cancel confirmed", true, Answer::CancelWhileLoading},
        {"schema late, display lost", true, Answer::DisplayLostWhileLoading},
    };
    for (const Case& c : cases) {
        OfferRun run;
        run.Install();
        run.closeAfter = c.schemaLate ? run.urls.schema_url : run.urls.version_url;
        RunOffer(server, c.answer, run);
        EXPECT_EQ(run.exits, std::vector<int>{0}) << c.name;
        EXPECT_FALSE(run.state.visible) << c.name;
        EXPECT_TRUE(run.failures.empty()) << c.name;
        EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0")) << c.name;
        ASSERT_TRUE(run.app->WaitUntilStarted()) << c.name;
        EXPECT_TRUE(HasWords(run.app->Args(), {"--no_update", "--multi_start"})) << c.name;
        EXPECT_FALSE(fs::exists(run.folder / "installer.record.done")) << c.name;
    }
}

}  // namespace
}  // namespace ovra::zenkard
