// Clicks and Enter on the window's top controls reaching the dialog controller: the mouse
// and keys given to ImGui between frames, the posted events run on the logic queue.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "installer/app/app_context.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/test_shell.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

// Each case gets its own view, shell and controller, so a prompt opened by one cannot satisfy the
// next. Both the wanted effect and the absence of the other control's effect are checked.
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
        {"close while installing asks about cancelling",
         InstallerMode::DO_UPDATE,
         {748, 52},
         0,
         true},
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
        // The dialog has to be drawn between the start and end of an ImGui frame, which FrameWith
        // supplies.
        auto frame = [&] { view.FrameWith([&] { dialog.Draw(); }); };
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = c.at;
        // ImGui finds the hovered window from the layout of earlier frames, so the pointer rests
        // on the control for a few frames before the press.
        for (int i = 0; i < 3; ++i) frame();
        // Press and release need a frame each: ImGui compares the button's state once per frame,
        // and a change undone before the next frame would go unseen.
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        // The click only posts an event. The controller acts on it when the queue runs, so the
        // checks below must come after this call.
        shell.taskQueue.ProcessTasks();
        EXPECT_EQ(view.window->iconified, c.iconified);
        EXPECT_EQ(dialog.State().cancel_popup, c.cancelPrompt);
        // Closing must ask first, not end the program.
        EXPECT_TRUE(shell.exits.empty());
    }
}

// The same path as the close click, taken from the keyboard: focus the control, press Enter, run
// the queue, look for the prompt.
TEST(DialogControllerClicksTest, EnterOnTheFocusedCloseControlAsksAboutCancelling) {
    testing::ViewTestContext view;
    testing::TestShell shell;
    shell.options.mode.value = InstallerMode::FULL_INSTALL;
    InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                shell.coroutines, shell.taskQueue, shell.options, view.gui.get());
    InstallationPropertiesDialogController dialog(context);
    auto frame = [&] { view.FrameWith([&] { dialog.Draw(); }); };
    // Away from both controls, so that the prompt can come only from the key.
    ImGui::GetIO().MousePos = ImVec2(10, 600);
    for (int i = 0; i < 3; ++i) frame();
    // Keyboard focus on the close control: the button in its own child window.
    const char* close = "\xEE\x99\xAC";
    ImGuiWindow* region = nullptr;
    // ImGui builds a child window's name from its parent's name and its own, so the window is
    // found by parts of the name. Requiring the glyph as well picks the button's own child and not
    // the region around it.
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string name = w->Name;
        if (w->Active && name.find("FormTopControls") != std::string::npos &&
            name.find(close) != std::string::npos) {
            region = w;
        }
    }
    ASSERT_NE(region, nullptr);
    // Focus is set inside the frame, after the dialog is drawn, so that the button's window has
    // already been submitted in this frame.
    view.FrameWith([&] {
        dialog.Draw();
        ImGui::SetFocusID(region->GetID(close), region);
    });
    shell.taskQueue.ProcessTasks();
    // Focus alone must not open the prompt; otherwise the final check would prove nothing about
    // Enter.
    EXPECT_FALSE(dialog.State().cancel_popup);

    ImGuiIO& io = ImGui::GetIO();
    // Held for one frame and let go in the next, like the mouse button, so that ImGui sees both
    // changes.
    io.KeysDown[ImGuiKey_Enter] = true;
    frame();
    io.KeysDown[ImGuiKey_Enter] = false;
    frame();
    shell.taskQueue.ProcessTasks();
    EXPECT_TRUE(dialog.State().cancel_popup);
}

}  // namespace
}  // namespace ovra::zenkard
