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
// DisplayLost: the display ends under the shown offer. The last three end the run while the
// document in OfferRun::held is held, before the offer is shown: the user's confirmed
// cancel, that cancel and a second close of the hidden window, the display's loss.
enum class Answer {
    Accept,
    Decline,
    DisplayLost,
    None,
    CancelWhileLoading,
    CancelTwiceWhileLoading,
    DisplayLostWhileLoading
};

// An installed tree with the recording application, a recording program standing for the
// running installer (its AppImage), and the server's documents.
struct OfferRun {
    ovra::test::TempFolder folder;
    RecordingApp installer{folder, "installer"};
    std::optional<RecordingApp> app;               // the installed application, when there is one
    std::map<std::string, std::string> documents;  // schema and version, by address
    // The address whose request is held until the user's answer has been given; the run is
    // ended while it is held.
    std::string held;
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
    RoutedHttpClient& requests = *client;
    if (!run.held.empty()) requests.Hold(run.held);
    InstallationPropertiesDialogController dialog(test.context);
    UpdateWindowPipelineController controller(test.context, std::move(client));
    const EventQueuer user = test.context.GetEventQueuer();
    const bool whileLoading = answer == Answer::CancelWhileLoading ||
                              answer == Answer::CancelTwiceWhileLoading ||
                              answer == Answer::DisplayLostWhileLoading;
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
            return std::find(asked.begin(), asked.end(), run.held) != asked.end();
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
            if (answer == Answer::CancelTwiceWhileLoading) {
                user.Emit<Events::System::WindowCloseRequest>();
            }
        }
        // What the server answers for the held document comes after the user's answer.
        requests.Release();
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

// Every failure shows the failure page with its texts; closing it ends the run as a
// failure, and nothing is started. After a decline, on the page or by a close while the
// documents load, the page says what failed: a schema that never came, or the start.
TEST(UpdateWindowPipelineTest, AFailureEndsWithOneAfterTheFailurePage) {
    ovra::test::TestHttpServer server;
    struct Case {
        const char* name;
        Answer answer;
        bool installed;
        bool linkedOut;       // the installed name is a link to a program outside the tree
        const char* missing;  // "schema" or "version": answered 404
        const char* held;     // "schema" or "version": held while the run is ended
        InstallerErrorCode code;
        const char* line;
        bool versions;  // whether the window got the server's version
    };
    const Case cases[] = {
        {"server has no schema", Answer::None, true, false, "schema", "",
         InstallerErrorCode::SchemaNotObtained, "Installer got error!", false},
        // Said as a schema that never came is said.
        {"server has no version", Answer::None, true, false, "version", "",
         InstallerErrorCode::SchemaNotObtained, "Get version request failed!", false},
        {"declined, nothing installed", Answer::Decline, false, false, "", "",
         InstallerErrorCode::NoLauncher, "Unable to find exe path", true},
        {"declined, the installed name leads out", Answer::Decline, false, true, "", "",
         InstallerErrorCode::NoLauncher, "lies outside", true},
        // Without a display the run ends by itself.
        {"display lost on the offer, nothing installed", Answer::DisplayLost, false, false, "", "",
         InstallerErrorCode::NoLauncher, "Unable to find exe path", true},
        // Closed while the schema loads, which then fails: the server failed, not the start.
        {"closed while loading, server has no schema", Answer::CancelWhileLoading, true, false,
         "schema", "schema", InstallerErrorCode::SchemaNotObtained, "Installer got error!", false},
        {"closed twice while loading, server has no schema", Answer::CancelTwiceWhileLoading, true,
         false, "schema", "schema", InstallerErrorCode::SchemaNotObtained, "Installer got error!",
         false},
        {"display lost while loading, server has no schema", Answer::DisplayLostWhileLoading, true,
         false, "schema", "schema", InstallerErrorCode::SchemaNotObtained, "Installer got error!",
         false},
        {"closed while loading, nothing installed", Answer::CancelWhileLoading, false, false, "",
         "version", InstallerErrorCode::NoLauncher, "Unable to find exe path", false},
    };
    for (const Case& c : cases) {
        OfferRun run;
        if (c.installed) run.Install();
        std::optional<RecordingApp> outside;
        if (c.linkedOut) {
            outside.emplace(run.folder, "outside");
            fs::create_symlink(outside->Path(), run.folder / "tree/bin/KvetAdmin");
        }
        const auto address = [&run](const std::string& document) {
            return document == "schema" ? run.urls.schema_url : run.urls.version_url;
        };
        if (*c.missing) run.documents.erase(address(c.missing));
        if (*c.held) run.held = address(c.held);
        RunOffer(server, c.answer, run);
        EXPECT_EQ(run.exits, std::vector<int>{kFailedRunExitCode}) << c.name;
        EXPECT_EQ(run.state.page, State::Failure) << c.name;
        // Shown again after the declined offer hid the window, and asking nothing over it;
        // closed by its button only while there is a display.
        EXPECT_TRUE(run.state.visible) << c.name;
        EXPECT_FALSE(run.state.cancel_popup) << c.name;
        const bool displayLost =
            c.answer == Answer::DisplayLost || c.answer == Answer::DisplayLostWhileLoading;
        EXPECT_EQ(run.failurePageClosed, !displayLost) << c.name;
        ASSERT_EQ(run.failures.size(), 1u) << c.name;
        EXPECT_EQ(run.failures[0].code, c.code) << c.name;
        EXPECT_TRUE(testing::FailurePageHasTexts(run.state)) << c.name;
        EXPECT_TRUE(run.capture.Has(c.line)) << c.name;
        EXPECT_TRUE(run.capture.Has("Installer got error!")) << c.name;
        EXPECT_FALSE(run.capture.Has("PIPELINE EXIT CODE")) << c.name;
        EXPECT_EQ(run.state.remote_version == (ApplicationVersion{2, 0, 0, 0}), c.versions)
            << c.name;
        // Nothing was started: neither the installer nor any program in or beside the tree.
        EXPECT_FALSE(run.capture.Has("RunApp")) << c.name;
        EXPECT_FALSE(fs::exists(run.folder / "installer.record.done")) << c.name;
        EXPECT_FALSE(fs::exists(run.folder / "outside.record.done")) << c.name;
        if (c.installed) {
            EXPECT_FALSE(fs::exists(run.folder / "tree/bin/KvetAdmin.record.done")) << c.name;
        }
    }
}

// Ended before the offer is shown, while the schema or the version is held, the offer is
// declined: the installed application is started as a declined offer starts it as soon as
// the schema is known, whatever then becomes of the version document (answered, failed, or
// never answered), and the run ends with 0 with the window hidden. A second close of the
// hidden window asks nothing.
TEST(UpdateWindowPipelineTest, EndedBeforeTheOfferIsShownStartsTheInstalledApplication) {
    ovra::test::TestHttpServer server;
    struct Case {
        const char* name;
        bool schemaHeld;  // else the version
        const char* version;
        Answer answer;
    };
    const char* const answered = nullptr;  // the version document as served
    const char* const failed = "/status?code=503";
    const char* const stalled = "/silent";
    const Case cases[] = {
        {"version held, then answered, cancel confirmed", false, answered,
         Answer::CancelWhileLoading},
        {"version held, then answered, display lost", false, answered,
         Answer::DisplayLostWhileLoading},
        {"version held, then failed, cancel confirmed", false, failed, Answer::CancelWhileLoading},
        {"version held, then failed, display lost", false, failed,
         Answer::DisplayLostWhileLoading},
        {"version held, then stalled, cancel confirmed", false, stalled,
         Answer::CancelWhileLoading},
        {"version held, then stalled, closed twice", false, stalled,
         Answer::CancelTwiceWhileLoading},
        {"version held, then failed, closed twice", false, failed,
         Answer::CancelTwiceWhileLoading},
        {"schema held, cancel confirmed", true, answered, Answer::CancelWhileLoading},
        {"schema held, display lost", true, answered, Answer::DisplayLostWhileLoading},
        {"schema held, version stalled, cancel confirmed", true, stalled,
         Answer::CancelWhileLoading},
        {"schema held, version failed, closed twice", true, failed,
         Answer::CancelTwiceWhileLoading},
    };
    for (const Case& c : cases) {
        OfferRun run;
        run.Install();
        run.held = c.schemaHeld ? run.urls.schema_url : run.urls.version_url;
        if (c.version) run.documents[run.urls.version_url] = c.version;
        RunOffer(server, c.answer, run);
        EXPECT_EQ(run.exits, std::vector<int>{0}) << c.name;
        EXPECT_FALSE(run.state.visible) << c.name;
        EXPECT_FALSE(run.state.cancel_popup) << c.name;
        EXPECT_TRUE(run.failures.empty()) << c.name;
        EXPECT_TRUE(run.capture.Has("PIPELINE EXIT CODE = 0")) << c.name;
        // The version's answer, if any, was not waited for: the wait for it ended with the
        // close, or it was never asked for. (A held answer released at the close may still
        // come, and be logged, before the abandoned request is dropped.)
        if (c.schemaHeld) {
            EXPECT_TRUE(run.capture.Has("declined while the schema loaded")) << c.name;
            EXPECT_FALSE(run.capture.Has("Get version request failed!")) << c.name;
        } else {
            EXPECT_TRUE(run.capture.Has("declined while the version loaded")) << c.name;
        }
        // A run that failed started nothing to wait for.
        if (run.exits != std::vector<int>{0}) continue;
        ASSERT_TRUE(run.app->WaitUntilStarted()) << c.name;
        EXPECT_TRUE(HasWords(run.app->Args(), {"--no_update", "--multi_start"})) << c.name;
        EXPECT_FALSE(fs::exists(run.folder / "installer.record.done")) << c.name;
    }
}

}  // namespace
}  // namespace ovra::zenkard
