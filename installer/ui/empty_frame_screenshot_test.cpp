// The empty frame (backdrop, logo, top controls) drawn into the real window with OpenGL 2
// on an X server of the test's own, photographed with xwd into the build's artifacts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "installer/app/event_system.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/task_queue.h"
#include "installer/platform/test_support.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/real_frame_window.h"
#include "installer/ui/xwd_screenshot.h"

namespace ovra::zenkard {
namespace {

using testing::Blue;
using testing::Count;
using testing::Green;
using testing::Red;
using testing::Screenshot;

TEST(EmptyFrameScreenshotTest, BackdropLogoAndTopControlsShowInTheWindow) {
    testing::XvfbServer xvfb("800x700x24");
    if (xvfb.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    testing::ScopedEnv display("DISPLAY", xvfb.Display());

    testing::RealFrameWindow window;
    GUIContext* gui = window.Gui();
    ASSERT_NE(gui, nullptr);

    EventSystem bus;
    task_queue::TaskQueueSystem queue;
    InstallationPropertiesDialogState state;
    {
        InstallationPropertiesDialogView view(EventQueuer{&queue, &bus}, gui, &state);
        for (int frame = 0; frame < 6; ++frame) testing::DrawRealFrame(*gui, [&] { view.Draw(); });

        const Screenshot shot = testing::DumpScreen(
            xvfb.Display(), std::filesystem::path(OVRA_ARTIFACTS_DIR) / "empty_frame.xwd");
        ASSERT_EQ(shot.width, 800u);
        ASSERT_EQ(shot.height, 700u);
        ASSERT_EQ(shot.pixels.size(), 800u * 700u);
        // Backdrop: slate everywhere the glow does not reach (the far corner from it).
        EXPECT_EQ(shot.At(799, 0), 0x303D4Eu);
        // The glow's centre, (160, 160) at first, shows its tint at full opacity.
        const uint32_t centre = shot.At(160, 160);
        EXPECT_NEAR(Red(centre), 0x29, 3);
        EXPECT_NEAR(Green(centre), 0x4E, 3);
        EXPECT_NEAR(Blue(centre), 0x71, 3);
        // The logo's orange disc and white bars at (40, 36), 155 x 30.
        EXPECT_GT(Count(shot, 40, 36, 195, 66,
                        [](uint32_t c) { return Red(c) > 200 && Green(c) < 160 && Blue(c) < 120; }),
                  100);
        EXPECT_GT(
            Count(shot, 40, 36, 195, 66, [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; }),
            500);
        // The two controls' grey-blue glyphs in the region at (688, 40), 72 x 24.
        auto glyph = [](uint32_t c) { return Red(c) > 0x80 && Green(c) > 0x90 && Blue(c) > 0xA0; };
        EXPECT_GT(Count(shot, 688, 40, 712, 64, glyph), 5);
        EXPECT_GT(Count(shot, 736, 40, 760, 64, glyph), 5);
        // Not one colour: the picture is not blank.
        EXPECT_GT(Count(shot, 0, 0, 800, 700, [&](uint32_t c) { return c != shot.At(799, 0); }),
                  10000);
    }
}

}  // namespace
}  // namespace ovra::zenkard
