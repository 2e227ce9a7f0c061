// The popups' answers through the dialog controller: closing the window while installing
// asks first; "Отмена" lets the installation go on, "Прервать" ends the run as not
// completed, or once rpm's transaction began leaves the window waiting for its end; "OK" on
// the path problem dismisses it.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <vector>

#include "installer/app/app_context.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/test_shell.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

// The window's close control, and the buttons of the centred popups (500 x 232 at
// (150, 234); 500 x 256 at (150, 222)).
const ImVec2 kCloseControl(748, 52);
const ImVec2 kAbort(150 + 156, 234 + 160);
const ImVec2 kGoOn(150 + 334, 234 + 160);
const ImVec2 kOk(150 + 250, 222 + 184);

struct DialogRun {
    testing::ViewTestContext view;
    testing::TestShell shell;
    std::unique_ptr<InstallerAppContext> context;
    std::unique_ptr<EventConnector> transfer;
    std::unique_ptr<InstallationPropertiesDialogController> dialog;

    explicit DialogRun(InstallerMode mode) {
        shell.options.mode.value = mode;
        context = std::make_unique<InstallerAppContext>(
            shell.eventSystem, shell.queueHandle, shell.infoStorage, shell.coroutines,
            shell.taskQueue, shell.options, view.gui.get());
        // The application relays the dialog's close request to its exit.
        transfer = std::make_unique<EventConnector>(shell.eventSystem);
        transfer->SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        dialog = std::make_unique<InstallationPropertiesDialogController>(*context);
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) view.FrameWith([&] { dialog->Draw(); });
        shell.taskQueue.ProcessTasks();
    }

    void Click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frames(3);
        io.MouseDown[0] = true;
        Frames(1);
        io.MouseDown[0] = false;
        Frames(1);
        io.MousePos = ImVec2(5, 695);
        Frames(3);
    }
};

TEST(PopupAnswersControllerTest, CancelQuestionDuringAnInstallation) {
    const struct {
        const char* name;
        bool deploying;  // rpm's transaction has begun
        ImVec2 answer;
        bool visibleAfter;
        std::vector<int> exits;
    } cases[] = {
        {"Отмена goes on", false, kGoOn, true, {}},
        {"Прервать ends the run as not completed", false, kAbort, false,
         {kInstallationCancelledExitCode}},
        // The window stays drawn while the run waits for rpm's end.
        {"Прервать during the deployment waits for it", true, kAbort, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun run(InstallerMode::DO_UPDATE);
        if (c.deploying) run.context->cancel.MarkMustFinish();
        run.Click(kCloseControl);
        ASSERT_TRUE(run.dialog->State().cancel_popup);
        ASSERT_NE(ImGui::FindWindowByName("Close popup"), nullptr);
        run.Click(c.answer);
        EXPECT_FALSE(run.dialog->State().cancel_popup);
        EXPECT_EQ(run.dialog->State().visible, c.visibleAfter);
        EXPECT_EQ(run.dialog->State().finishing, c.deploying);
        EXPECT_EQ(run.shell.exits, c.exits);
    }
}

TEST(PopupAnswersControllerTest, PathProblemIsDismissedWithOk) {
    DialogRun run(InstallerMode::FULL_INSTALL);
    run.shell.eventSystem.Emit<PreferenceIssues>(2);
    run.Frames(4);
    ImGuiWindow* popup = ImGui::FindWindowByName("Path issue popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
    run.Click(kOk);
    EXPECT_EQ(run.dialog->State().path_issue, 0);
    EXPECT_FALSE(ImGui::FindWindowByName("Path issue popup")->Active);
    EXPECT_TRUE(run.shell.exits.empty());
}

}  // namespace
}  // namespace ovra::zenkard
