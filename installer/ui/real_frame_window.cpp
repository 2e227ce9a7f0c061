#include "installer/ui/real_frame_window.h"

#include <cstdlib>
#include <utility>

#include "installer/app/gui/default_font_set.h"
#include "installer/app/gui/graphics_device_opengl2.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/imgui_platform_glfw.h"
#include "installer/app/gui/imgui_render_opengl2.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/window_glfw.h"
#include "installer/app/gui_application.h"

namespace ovra::zenkard::testing {

std::unique_ptr<GUIContext> MakeRealFrameWindow() {
    GUIContextConfiguration configuration;
    configuration.title = "Установка KvetAdmin";
    configuration.width = 800;
    configuration.height = 700;
    std::unique_ptr<WindowGLFW> window = WindowGLFW::Create(configuration, false);
    if (!window) return nullptr;
    std::unique_ptr<GraphicsDeviceOpenGL2> device = GraphicsDeviceOpenGL2::Create(*window);
    if (!device) return nullptr;
    const ui::FontSet fonts = DefaultFontSet();
    std::unique_ptr<ImGuiContextMeow> interface = ImGuiContextMeow::Create();
    interface->Initialize();
    interface->LoadFonts(fonts.faces, fonts.requests);
    auto platform = ImGuiPlatformGlfw::Create(window->GetHandle());
    auto renderer = ImGuiRenderOpenGL2::Create();
    if (!platform || !renderer) return nullptr;
    return std::make_unique<GUIContext>(std::move(window), std::move(device), std::move(interface),
                                        std::move(platform), std::move(renderer),
                                        std::make_unique<TextClipboardNull>());
}

void DrawRealFrame(GUIContext& gui, const std::function<void()>& draw) {
    gui.window->PollEvents();
    gui.renderer->NewFrame();
    gui.platform->NewFrame();
    gui.interfaceContext->NewFrame();
    draw();
    gui.interfaceContext->Render();
    gui.graphicsDevice->Clear(ImVec4(0, 0, 0, 1));
    gui.renderer->RenderDrawData(gui.interfaceContext->GetDrawData());
    gui.graphicsDevice->Present();
    for (auto& task : gui.graphicsDevice->GetDeferredTasks()) task();
    gui.graphicsDevice->GetDeferredTasks().clear();
}

Screenshot DumpScreen(const std::string& display, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(file);
    const std::string command =
        "xwd -root -silent -display '" + display + "' -out '" + file.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadXwd(file);
}

}  // namespace ovra::zenkard::testing
