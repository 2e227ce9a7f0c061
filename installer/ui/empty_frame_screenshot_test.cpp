// The empty frame (backdrop, logo, top controls) drawn into the real window with OpenGL 2
// on an X server of the test's own, photographed with xwd into the build's artifacts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "installer/app/event_system.h"
#include "installer/app/gui/default_font_set.h"
#include "installer/app/gui/graphics_device_opengl2.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/imgui_platform_glfw.h"
#include "installer/app/gui/imgui_render_opengl2.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/window_glfw.h"
#include "installer/app/gui_application.h"
#include "installer/app/task_queue.h"
#include "installer/platform/test_support.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/xwd_screenshot.h"

namespace ovra::zenkard {
namespace {

using testing::Blue;
using testing::Count;
using testing::Green;
using testing::ReadXwd;
using testing::Red;
using testing::Screenshot;

TEST(EmptyFrameScreenshotTest, BackdropLogoAndTopControlsShowInTheWindow) {
    testing::XvfbServer xvfb("800x700x24");
    if (xvfb.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    testing::ScopedEnv display("DISPLAY", xvfb.Display());

    GUIContextConfiguration configuration;
    configuration.title = "Установка KvetAdmin";
    configuration.width = 800;
    configuration.height = 700;
    std::unique_ptr<WindowGLFW> window = WindowGLFW::Create(configuration, false);
    ASSERT_NE(window, nullptr);
    std::unique_ptr<GraphicsDeviceOpenGL2> device = GraphicsDeviceOpenGL2::Create(*window);
    ASSERT_NE(device, nullptr);
    const ui::FontSet fonts = DefaultFontSet();
    std::unique_ptr<ImGuiContextMeow> interface = ImGuiContextMeow::Create();
    interface->Initialize();
    interface->LoadFonts(fonts.faces, fonts.requests);
    NativeWindowHandle handle = window->GetHandle();
    auto platform = ImGuiPlatformGlfw::Create(handle);
    ASSERT_NE(platform, nullptr);
    auto renderer = ImGuiRenderOpenGL2::Create();
    ASSERT_NE(renderer, nullptr);
    GUIContext gui(std::move(window), std::move(device), std::move(interface), std::move(platform),
                   std::move(renderer), std::make_unique<TextClipboardNull>());

    EventSystem bus;
    task_queue::TaskQueueSystem queue;
    InstallationPropertiesDialogState state;
    {
        InstallationPropertiesDialogView view(EventQueuer{&queue, &bus}, &gui, &state);
        for (int frame = 0; frame < 6; ++frame) {
            gui.window->PollEvents();
            gui.renderer->NewFrame();
            gui.platform->NewFrame();
            gui.interfaceContext->NewFrame();
            view.Draw();
            gui.interfaceContext->Render();
            gui.graphicsDevice->Clear(ImVec4(0, 0, 0, 1));
            gui.renderer->RenderDrawData(gui.interfaceContext->GetDrawData());
            gui.graphicsDevice->Present();
            for (auto& task : gui.graphicsDevice->GetDeferredTasks()) task();
            gui.graphicsDevice->GetDeferredTasks().clear();
        }

        const std::filesystem::path artifacts(OVRA_ARTIFACTS_DIR);
        std::filesystem::create_directories(artifacts);
        const std::filesystem::path dump = artifacts / "empty_frame.xwd";
        std::filesystem::remove(dump);
        const std::string command =
            "xwd -root -silent -display '" + xvfb.Display() + "' -out '" + dump.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        const Screenshot shot = testing::ReadXwd(dump);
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
