/*
 * Checks AppController from the outside: which controllers a run mode gets, and which exit codes
 * come out when events are sent in. A test sets the options on a fresh TestShell before it makes
 * the controller, because the constructor already reads them, and then looks at shell.exits or at
 * captured log lines. Events emitted directly take effect before Emit returns, while work that was
 * queued needs shell.taskQueue.ProcessTasks(). The last two tests turn to how the shells create
 * the controller.
 */
#include "installer/app/app_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "installer/app/application.h"
#include "installer/app/gui_application.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_shell.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;
using testing::TestShell;

// Uses the constructor without a GUI context, for the window modes too, so their dialog
// controllers are built here with a null GUI context.
std::unique_ptr<AppController> MakeConsole(TestShell& shell) {
    return std::make_unique<AppController>(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                           shell.coroutines, shell.taskQueue, shell.options);
}

TEST(AppControllerTest, ControllersByMode) {
    const struct {
        InstallerMode mode;
        bool dialog;
        const char* name;
    } cases[] = {
        {InstallerMode::PORTABLE, false, "PORTABLE"},
        {InstallerMode::FULL_INSTALL, true, "FULL_INSTALL"},
        {InstallerMode::CHECK_UPDATE, false, "CHECK_UPDATE"},
        {InstallerMode::SELF_UPDATE, false, "SELF_UPDATE"},
        {InstallerMode::DO_UPDATE, true, "DO_UPDATE"},
        {InstallerMode::LAUNCHER, false, "LAUNCHER"},
        {InstallerMode::ASK_UPDATE, true, "ASK_UPDATE"},
    };
    for (const auto& c : cases) {
        TestShell shell;
        shell.options.mode.value = c.mode;
        // Must exist before the controller is made, since the lines checked below are written
        // inside its constructor.
        LogCapture capture;
        std::unique_ptr<AppController> controller = MakeConsole(shell);
        EXPECT_EQ(controller->HasDialogController(), c.dialog) << c.name;
        EXPECT_TRUE(controller->HasPipelineController()) << c.name;
        // Exactly one line is expected, which also shows that Init ran once for the controller.
        EXPECT_EQ(
            capture
                .LinesWith(std::string("DEBUG   <AppController::Init> Setup pipeline for mode ") +
                           c.name)
                .size(),
            1u);
        EXPECT_FALSE(capture.Has("Setup suicide"));
        controller->Draw();  // the dialog's, or nothing
    }
}

TEST(AppControllerTest, UnknownModeCreatesNoController) {
    TestShell shell;
    // The cast gives a value that matches no case of the switch in Init, so neither controller is
    // made.
    shell.options.mode.value = static_cast<InstallerMode>(9);
    LogCapture capture;
    std::unique_ptr<AppController> controller = MakeConsole(shell);
    EXPECT_FALSE(controller->HasDialogController());
    EXPECT_FALSE(controller->HasPipelineController());
    // Nothing else would ever end the run: the task loop ends it with exit code 1.
    EXPECT_TRUE(capture.Has(
        "ERROR   <AppController::Init> No pipeline controller for mode <unknown mode 9>"));
    // The close request is still only a queued task here. ProcessTasks runs it, the transfer turns
    // ShouldClose(1) into the exit event, and the list becomes {1}.
    EXPECT_TRUE(shell.exits.empty());
    shell.taskQueue.ProcessTasks();
    EXPECT_EQ(shell.exits, std::vector<int>{1});
}

// The dialog controller is there before the pipeline starts: it receives the pipeline's
// first preferences, and the user's confirmed cancel on that page ends the run.
TEST(AppControllerTest, FullInstallWindowGetsThePreferencesAndCancelsOnThem) {
    TestShell shell;
    shell.options.mode.value = InstallerMode::FULL_INSTALL;
    shell.options.install_path.value = L"/nonexistent-place/apps";
    std::vector<UserPreferences> shown;
    // Connected before the controller is made, so that even preferences sent during its
    // construction would be recorded.
    EventConnector recorder(shell.eventSystem);
    recorder.Connect<events::SetPreferences>(
        [&shown](const events::SetPreferences& e) { shown.push_back(e.preferences); });
    std::unique_ptr<AppController> controller = MakeConsole(shell);
    // The preferences come out of queued tasks that may take several passes. The loop stops at the
    // first set, and the limit of 16 turns a missing event into a failed assertion instead of an
    // endless loop.
    for (int pass = 0; pass < 16 && shown.empty(); ++pass) shell.taskQueue.ProcessTasks();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].install_path, "/nonexistent-place/apps");
    // Taken just before the click, so that redraws caused by showing the preferences do not count
    // as a reaction to the cancel.
    const int redraws = shell.redraws;
    shell.eventSystem.Emit<events::CancelInstallClicked>();
    EXPECT_GT(shell.redraws, redraws);  // the window asked about the cancel
    shell.eventSystem.Emit<events::CancelInstallDecision<true>>();
    // All 16 passes run even if the exit comes early, so a second exit event would show up as an
    // extra entry and fail the comparison.
    for (int pass = 0; pass < 16; ++pass) shell.taskQueue.ProcessTasks();
    EXPECT_EQ(shell.exits, std::vector<int>{0});
}

TEST(AppControllerTest, ShouldCloseEndsTheApplication) {
    TestShell shell;
    shell.options.mode.value = InstallerMode::PORTABLE;
    std::unique_ptr<AppController> controller = MakeConsole(shell);
    // No tasks are processed in this test: the transfer answers within Emit. The second event
    // carries no code and has to arrive as 0, which gives {5, 0} in the order sent.
    shell.eventSystem.Emit<events::ShouldClose>(5);
    shell.eventSystem.Emit<events::ShouldClose>();
    EXPECT_EQ(shell.exits, (std::vector<int>{5, 0}));
}

TEST(AppControllerTest, ConsolePipelinesEndTheRunWithTheirExitCode) {
    const struct {
        InstallerMode mode;
        std::vector<int> exits;
    } cases[] = {
        {InstallerMode::PORTABLE, {42}},     {InstallerMode::CHECK_UPDATE, {42}},
        {InstallerMode::SELF_UPDATE, {42}},  {InstallerMode::LAUNCHER, {42}},
        {InstallerMode::FULL_INSTALL, {42}},  // through the dialog controller
    };
    // Comparing the whole list checks the count as well as the code: a Finished event passed on
    // twice would give {42, 42} and fail.
    for (const auto& c : cases) {
        TestShell shell;
        shell.options.mode.value = c.mode;
        std::unique_ptr<AppController> controller = MakeConsole(shell);
        shell.eventSystem.Emit<status::Finished>(42);
        EXPECT_EQ(shell.exits, c.exits) << ToString(c.mode);
    }
}

TEST(AppControllerTest, LauncherEndsWithTheOutcomeOfDone) {
    // A successful Done has to become exit code 0 and a failed one exit code 1.
    for (bool ok : {true, false}) {
        TestShell shell;
        shell.options.mode.value = InstallerMode::LAUNCHER;
        std::unique_ptr<AppController> controller = MakeConsole(shell);
        shell.eventSystem.Emit<status::Done>(ok);
        EXPECT_EQ(shell.exits, std::vector<int>{ok ? 0 : 1});
    }
}

TEST(AppControllerTest, SuicideOnlyLogs) {
    TestShell shell;
    shell.options.mode.value = InstallerMode::PORTABLE;
    shell.options.suicide.value = true;
    LogCapture capture;
    std::unique_ptr<AppController> controller = MakeConsole(shell);
    EXPECT_TRUE(capture.Has("DEBUG   <AppController::Init> Setup suicide"));
    // The expected text stops at the leading slash of the path, so the test does not depend on
    // where the folder lies on the machine running it.
    EXPECT_TRUE(capture.Has("WARNING <AppController::Init> Do not setup suicide for path /"));
}

TEST(AppControllerTest, DestroyedControllerLeavesNoConnections) {
    // One mode with a dialog controller and one without, so the connections of both kinds of
    // controller are covered.
    for (InstallerMode mode : {InstallerMode::FULL_INSTALL, InstallerMode::LAUNCHER}) {
        TestShell shell;
        shell.options.mode.value = mode;
        // The controller is destroyed as soon as it is built, while the shell's event system lives
        // on. A handler left behind would be called by the events below on an object that is gone.
        MakeConsole(shell).reset();
        shell.eventSystem.Emit<status::Done>(true);
        shell.eventSystem.Emit<status::Finished>(3);
        // This one checks the connection AppController holds itself, the transfer set up in Init;
        // the other events concern the controllers it owned.
        shell.eventSystem.Emit<events::ShouldClose>(4);
        shell.eventSystem.Emit<events::CancelInstallClicked>();
        EXPECT_TRUE(shell.exits.empty());
    }
}

// A shell that keeps the controller factory it is given and builds nothing.
struct CapturingShell {
    using MakeControllerFunctionType = Application::MakeControllerFunctionType;
    // Create is static and has no object to store the factory in, so it writes through this
    // pointer. The pointer must be set before CreateApplication is called.
    static inline MakeControllerFunctionType* captured = nullptr;
    static std::unique_ptr<CapturingShell> Create(ApplicationCreateInfo&&,
                                                  MakeControllerFunctionType f) {
        *captured = std::move(f);
        return nullptr;
    }
};

TEST(AppControllerTest, ControllerFactoryPassesTheShellsPartsAndTheOptions) {
    TestShell shell;
    shell.options.mode.value = InstallerMode::CHECK_UPDATE;
    Application::MakeControllerFunctionType factory;
    CapturingShell::captured = &factory;
    // The result is empty because CapturingShell::Create returns null; what counts is the factory
    // it stored on the way.
    EXPECT_FALSE(IApplication<CapturingShell>::CreateApplication<AppController>(
        ApplicationCreateInfo{}, shell.options));
    ASSERT_TRUE(factory);
    // Only the five parts of the console shell are passed here. The options come from the
    // reference the factory captured, so shell.options must still exist at this call.
    std::unique_ptr<IController> controller = factory(
        shell.eventSystem, shell.queueHandle, shell.infoStorage, shell.coroutines, shell.taskQueue);
    ASSERT_TRUE(controller);
    shell.eventSystem.Emit<status::Finished>(42);
    EXPECT_EQ(shell.exits, std::vector<int>{42});
}

TEST(ShellTest, OnlyTheConsoleShellCanBeBuiltYet) {
    // A named variable is needed, because CreateApplication takes the extra arguments by non-const
    // reference and the factory keeps referring to them.
    InstallerProgramOptionsData options;
    EXPECT_TRUE(Application::CreateApplication<AppController>(ApplicationCreateInfo{}, options));
    // For the GUI shell the expected result is an empty pointer, so a caller has to test it before
    // calling Execute.
    EXPECT_FALSE(
        GuiApplication::CreateApplication<AppController>(GuiApplicationCreateInfo{}, options));
}

}  // namespace
}  // namespace ovra::zenkard
