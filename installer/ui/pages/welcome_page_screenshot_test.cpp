// The welcome page in the real window (GLFW, OpenGL 2) on an X server of the test's own:
// photographed with xwd into the build's artifacts, and its install button clicked with
// xdotool until the dialog controller starts the installation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "installer/app/app_context.h"
#include "installer/app/events.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/test_shell.h"
#include "installer/platform/test_support.h"
#include "installer/ui/real_frame_window.h"
#include "installer/ui/xwd_screenshot.h"

namespace ovra::zenkard {
namespace {

using testing::Blue;
using testing::Count;
using testing::Green;
using testing::Red;
using testing::Screenshot;

// The install button's middle on the screen: the content region at (40, 40), the button
// at (532, 534) in it, 188 x 48.
constexpr int kButtonX = 40 + 532 + 94;
constexpr int kButtonY = 40 + 534 + 24;

void DrawFrame(GUIContext& gui, IController& dialog) {
    testing::DrawRealFrame(gui, [&] { dialog.Draw(); });
}

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

TEST(WelcomePageScreenshotTest, PageShowsAndAnXdotoolClickOnInstallStartsTheInstallation) {
    testing::XvfbServer xvfb("800x700x24");
    if (xvfb.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    testing::ScopedEnv display("DISPLAY", xvfb.Display());
    testing::RealFrameWindow window;
    GUIContext* gui = window.Gui();
    ASSERT_NE(gui, nullptr);

    testing::TestShell shell;
    shell.options.mode.value = InstallerMode::FULL_INSTALL;
    InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                shell.coroutines, shell.taskQueue, shell.options, gui);
    std::vector<UserPreferences> started;
    {
        InstallationPropertiesDialogController dialog(context);
        EventConnector recorder(shell.eventSystem);
        recorder.Connect<events::StartInstall>(
            [&](const events::StartInstall& e) { started.push_back(e.preferences); });
        // What the pipeline's waiting stage sends: the default preferences.
        shell.eventSystem.Emit<events::SetPreferences>(
            UserPreferences{InstallerTarget::KvetAdmin, "/home/tester/.local/share/KvetAdmin"});
        auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                DrawFrame(*gui, dialog);
                shell.taskQueue.ProcessTasks();
            }
        };
        frames(6);

        const Screenshot shot = testing::DumpScreen(
            xvfb.Display(), std::filesystem::path(OVRA_ARTIFACTS_DIR) / "welcome_page.xwd");
        ASSERT_EQ(shot.width, 800u);
        ASSERT_EQ(shot.height, 700u);
        // The button's orange ring, its white label, the headline and the path text.
        auto orange = [](uint32_t c) { return Red(c) > 200 && Green(c) < 150 && Blue(c) < 110; };
        auto white = [](uint32_t c) { return Red(c) > 230 && Green(c) > 230 && Blue(c) > 230; };
        auto light = [](uint32_t c) { return Red(c) > 120 && Green(c) > 120 && Blue(c) > 120; };
        EXPECT_GT(Count(shot, 572, 574, 760, 622, orange), 200);
        EXPECT_GT(Count(shot, 600, 585, 735, 612, white), 30);
        EXPECT_GT(Count(shot, 40, 179, 540, 260, white), 300);
        EXPECT_GT(Count(shot, 74, 581, 547, 610, light), 50);
        // The folder icon's grey-blue outline left of the path.
        auto icon = [](uint32_t c) { return Blue(c) > 0x90 && Blue(c) > Red(c) + 0x10; };
        EXPECT_GT(Count(shot, 40, 581, 66, 607, icon), 20);

        // The pointer moves, then the button goes down and up, each seen by a frame.
        const std::string target =
            "xdotool mousemove " + std::to_string(kButtonX) + " " + std::to_string(kButtonY);
        const std::string prefix = "DISPLAY='" + xvfb.Display() + "' ";
        ASSERT_EQ(RunCommand(prefix + target), 0);
        frames(3);
        ASSERT_EQ(RunCommand(prefix + "xdotool mousedown 1"), 0);
        frames(3);
        ASSERT_EQ(RunCommand(prefix + "xdotool mouseup 1"), 0);
        for (int i = 0; i < 50 && started.empty(); ++i) frames(1);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].install_path, "/home/tester/.local/share/KvetAdmin");
        EXPECT_EQ(started[0].install_type, InstallerTarget::KvetAdmin);
        EXPECT_EQ(dialog.State().page, InstallationPropertiesDialogState::Progress);
    }
}

}  // namespace
}  // namespace ovra::zenkard
