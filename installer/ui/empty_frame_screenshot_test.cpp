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

namespace ovra::zenkard {
namespace {

// An X window dump (XWD): its size and its pixels as 0xRRGGBB.
struct Screenshot {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t field) {
    const size_t at = field * 4;
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
}

// Reads a 32-bit true-colour dump; empty pixels when the file is anything else.
Screenshot ReadXwd(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    Screenshot shot;
    if (bytes.size() < 100) return shot;
    const uint32_t headerSize = BigEndian(bytes, 0);
    shot.width = BigEndian(bytes, 4);
    shot.height = BigEndian(bytes, 5);
    const uint32_t byteOrder = BigEndian(bytes, 7);
    const uint32_t bitsPerPixel = BigEndian(bytes, 11);
    const uint32_t bytesPerLine = BigEndian(bytes, 12);
    const uint32_t colours = BigEndian(bytes, 19);
    const size_t data = size_t{headerSize} + size_t{colours} * 12;
    if (bitsPerPixel != 32 || bytes.size() < data + size_t{bytesPerLine} * shot.height) {
        return shot;
    }
    for (uint32_t y = 0; y < shot.height; ++y) {
        for (uint32_t x = 0; x < shot.width; ++x) {
            const uint8_t* p = &bytes[data + size_t{y} * bytesPerLine + size_t{x} * 4];
            const uint32_t value = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                                  : (p[3] | (p[2] << 8) | (p[1] << 16));
            shot.pixels.push_back(value & 0xFFFFFF);
        }
    }
    return shot;
}

// Pixels in the box [x0, x1) x [y0, y1) that pass the test.
template <class Test>
int Count(const Screenshot& shot, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Test test) {
    int count = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) count += test(shot.At(x, y)) ? 1 : 0;
    }
    return count;
}

int Red(uint32_t c) { return (c >> 16) & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }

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

        const Screenshot shot = ReadXwd(dump);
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
