// Clicks on the window's top controls reaching the dialog controller: the mouse given to
// ImGui between frames, the posted events run on the logic queue.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "installer/app/app_context.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/test_shell.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

TEST(DialogControllerClicksTest, TopControlsReachTheDialogController) {
    // The minimise control's middle is (700, 52), the close control's (748, 52).
    struct Case {
        const char* name;
        InstallerMode mode;
        ImVec2 at;
        int iconified;
        bool cancelPrompt;
    };
    const Case cases[] = {
        {"close on the preferences page asks about cancelling",
         InstallerMode::FULL_INSTALL,
         {748, 52},
         0,
         true},
        {"close while installing does nothing", InstallerMode::DO_UPDATE, {748, 52}, 0, false},
        {"minimise", InstallerMode::FULL_INSTALL, {700, 52}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ViewTestContext view;
        testing::TestShell shell;
        shell.options.mode.value = c.mode;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options,
                                    view.gui.get());
        InstallationPropertiesDialogController dialog(context);
        auto frame = [&] { view.FrameWith([&] { dialog.Draw(); }); };
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = c.at;
        for (int i = 0; i < 3; ++i) frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        shell.taskQueue.ProcessTasks();
        EXPECT_EQ(view.window->iconified, c.iconified);
        EXPECT_EQ(dialog.State().cancel_popup, c.cancelPrompt);
        EXPECT_TRUE(shell.exits.empty());
    }
}

}  // namespace
}  // namespace ovra::zenkard
