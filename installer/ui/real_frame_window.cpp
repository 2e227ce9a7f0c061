#include "installer/ui/real_frame_window.h"

#include <imgui.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "installer/app/gui/default_font_set.h"
#include "installer/app/gui/graphics_device_opengl2.h"
#include "installer/app/gui/imgui_platform_glfw.h"
#include "installer/app/gui/imgui_render_opengl2.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/window_glfw.h"
#include "installer/app/gui_application.h"

namespace ovra::zenkard::testing {

namespace {

// The ImGui context of one picture, over the font atlas (and its fonts) that the window's
// font context built.
class PictureContext final : public ImGuiContextMeow {
public:
    // Makes it ImGui's current context, configured as the program's.
    static std::unique_ptr<PictureContext> Create(ImFontAtlas* atlas,
                                                  const std::vector<ui::LoadedFont>& fonts) {
        ImGuiContext* context = ImGui::CreateContext(atlas);
        std::unique_ptr<PictureContext> made(new PictureContext(context, fonts));
        ImGui::SetCurrentContext(context);
        made->Initialize();
        return made;
    }

    // The atlas is the window's, built once for all its pictures.
    void LoadFonts(const std::vector<ui::EmbeddedFont>&, const std::vector<ui::Font>&) override {}
    const std::vector<ui::LoadedFont>& GetFonts() const override { return fonts_; }

    ImGuiContext* Context() const { return context_; }

private:
    PictureContext(ImGuiContext* context, const std::vector<ui::LoadedFont>& fonts)
        : ImGuiContextMeow(context), context_(context), fonts_(fonts) {}

    ImGuiContext* context_;
    const std::vector<ui::LoadedFont>& fonts_;
};

}  // namespace

RealFrameWindow::RealFrameWindow() {
    GUIContextConfiguration configuration;
    configuration.title = "Установка KvetAdmin";
    configuration.width = 800;
    configuration.height = 700;
    std::unique_ptr<WindowGLFW> window = WindowGLFW::Create(configuration, false);
    if (!window) return;
    std::unique_ptr<GraphicsDeviceOpenGL2> device = GraphicsDeviceOpenGL2::Create(*window);
    if (!device) return;
    const ui::FontSet fontSet = DefaultFontSet();
    fonts_ = ImGuiContextMeow::Create();
    fonts_->Initialize();
    fonts_->LoadFonts(fontSet.faces, fontSet.requests);
    // Loading left the font context current.
    atlas_ = ImGui::GetIO().Fonts;
    std::unique_ptr<PictureContext> interface = PictureContext::Create(atlas_, fonts_->GetFonts());
    auto platform = ImGuiPlatformGlfw::Create(window->GetHandle());
    auto renderer = ImGuiRenderOpenGL2::Create();
    if (!platform || !renderer) return;
    gui_ = std::make_unique<GUIContext>(std::move(window), std::move(device), std::move(interface),
                                        std::move(platform), std::move(renderer),
                                        std::make_unique<TextClipboardNull>());
}

RealFrameWindow::~RealFrameWindow() = default;

void RealFrameWindow::NextPicture() {
    if (!gui_) return;
    ImGui::SetCurrentContext(static_cast<PictureContext&>(*gui_->interfaceContext).Context());
    // The OpenGL renderer back-end keeps all it has (the atlas's texture among it) in the
    // context's renderer slot: it moves over to the next context as it is, so the atlas is
    // not uploaded again.
    ImGuiIO& io = ImGui::GetIO();
    void* renderer = std::exchange(io.BackendRendererUserData, nullptr);
    const char* rendererName = std::exchange(io.BackendRendererName, nullptr);
    // The platform back-end goes with its context; the next one installs its callbacks anew.
    gui_->platform.reset();
    std::unique_ptr<PictureContext> next = PictureContext::Create(atlas_, fonts_->GetFonts());
    ImGuiContext* nextContext = next->Context();
    gui_->interfaceContext = std::move(next);
    ImGui::SetCurrentContext(nextContext);
    ImGui::GetIO().BackendRendererUserData = renderer;
    ImGui::GetIO().BackendRendererName = rendererName;
    gui_->platform = ImGuiPlatformGlfw::Create(gui_->window->GetHandle());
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
