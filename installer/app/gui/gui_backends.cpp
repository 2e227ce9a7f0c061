/*
 * Turns a chosen back-end combination into a finished GUIContext, or into null when the
 * combination is unknown or a step fails. CreateGUIContext picks one of two assemblies: the GLFW
 * and OpenGL 2 one runs replaceable steps and stops at the first null, while the null one builds
 * its objects directly. The window has to come first, because the device, clipboard and platform
 * steps take it or its handle. Until the last line of an assembly each object belongs to a local
 * unique_ptr, so a half-built set never reaches the caller.
 */
#include "installer/app/gui/gui_backends.h"

#include <utility>

#include "installer/app/gui/graphics_device_opengl2.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/imgui_platform_glfw.h"
#include "installer/app/gui/imgui_render_opengl2.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/text_clipboard_glfw.h"
#include "installer/app/gui/window_glfw.h"

namespace ovra::zenkard {
namespace {

// The lambdas capture nothing, so one set of steps can serve several contexts.
GlfwOpenGL2Steps MakeDefaultSteps() {
    GlfwOpenGL2Steps steps;
    steps.window = [](const GUIContextConfiguration& configuration) -> std::unique_ptr<IWindow> {
        return WindowGLFW::Create(configuration, false);
    };
    // The device and the clipboard live on the GLFW window the first step made.
    steps.graphicsDevice = [](IWindow& window) -> std::unique_ptr<IGraphicsDevice> {
        // The step is handed an IWindow, so the concrete type is checked at run time. A window of
        // another kind gives null, which the assembly treats as a failed step.
        auto* glfw = dynamic_cast<WindowGLFW*>(&window);
        if (glfw == nullptr) return nullptr;
        return GraphicsDeviceOpenGL2::Create(*glfw);
    };
    steps.clipboard = [](IWindow& window) -> std::unique_ptr<ITextClipboard> {
        auto* glfw = dynamic_cast<WindowGLFW*>(&window);
        if (glfw == nullptr) return nullptr;
        return std::make_unique<TextClipboardGLFW>(*glfw);
    };
    steps.interfaceContext = []() -> std::unique_ptr<IInterfaceContext> {
        // Held by its concrete type until it is initialised, then converted to the interface
        // pointer on return. A null from Create skips Initialize and is passed on as the step's
        // failure.
        std::unique_ptr<ImGuiContextMeow> context = ImGuiContextMeow::Create();
        if (context) context->Initialize();
        return context;
    };
    steps.platform = [](NativeWindowHandle mainWindow) -> std::unique_ptr<IPlatform> {
        return ImGuiPlatformGlfw::Create(mainWindow);
    };
    steps.renderer = []() -> std::unique_ptr<IRenderer> { return ImGuiRenderOpenGL2::Create(); };
    return steps;
}

}  // namespace

// Built on the first call and kept until exit, so the reference can serve as a default argument.
const GlfwOpenGL2Steps& DefaultGlfwOpenGL2Steps() {
    static const GlfwOpenGL2Steps steps = MakeDefaultSteps();
    return steps;
}

// The order is the order of preference for a caller that keeps the first set that works. The null
// set comes last because it needs no display and would otherwise win over the real ones.
std::vector<GUIContextBackend> CreateDefaultBackends() {
    return {
        {WindowBackendType::GLFW, GraphicsBackendType::OpenGL2, RenderingType::Hardware},
        {WindowBackendType::GLFW, GraphicsBackendType::OpenGL2, RenderingType::Software},
        {WindowBackendType::Null, GraphicsBackendType::Null, RenderingType::Software},
    };
}

// A set that fails is not replaced by another here; falling back is left to the caller.
std::unique_ptr<GUIContext> CreateGUIContext(const informers::InfoDataStorage&,
                                             const GUIContextConfiguration& configuration,
                                             const GUIContextBackend& backend,
                                             const GlfwOpenGL2Steps& steps) {
    if (backend.window == WindowBackendType::Null &&
        backend.graphics == GraphicsBackendType::Null &&
        backend.rendering == RenderingType::Software) {
        return CreateNullContext(configuration);
    }
    // The rendering type is compared by value, so a number outside the enum is refused before a
    // step runs.
    if (backend.window == WindowBackendType::GLFW &&
        backend.graphics == GraphicsBackendType::OpenGL2 &&
        (backend.rendering == RenderingType::Hardware ||
         backend.rendering == RenderingType::Software)) {
        return CreateGlfwOpenGL2Context(configuration, steps);
    }
    return nullptr;
}

// Every step must be set, since calling an empty std::function throws.
std::unique_ptr<GUIContext> CreateGlfwOpenGL2Context(const GUIContextConfiguration& configuration,
                                                     const GlfwOpenGL2Steps& steps) {
    // Declared in the order of making, so an early return destroys them in reverse.
    std::unique_ptr<IWindow> window = steps.window(configuration);
    if (!window) return nullptr;
    // Moving the unique_ptr later leaves the window at the same address, so a reference kept by a
    // step's object stays valid.
    std::unique_ptr<IGraphicsDevice> device = steps.graphicsDevice(*window);
    if (!device) return nullptr;
    std::unique_ptr<ITextClipboard> clipboard = steps.clipboard(*window);
    if (!clipboard) return nullptr;
    std::unique_ptr<IInterfaceContext> interfaceContext = steps.interfaceContext();
    if (!interfaceContext) return nullptr;
    std::unique_ptr<IPlatform> platform = steps.platform(window->GetHandle());
    if (!platform) return nullptr;
    std::unique_ptr<IRenderer> renderer = steps.renderer();
    if (!renderer) return nullptr;
    // The clipboard is made third but passed last.
    return std::make_unique<GUIContext>(std::move(window), std::move(device),
                                        std::move(interfaceContext), std::move(platform),
                                        std::move(renderer), std::move(clipboard));
}

std::unique_ptr<GUIContext> CreateNullContext(const GUIContextConfiguration&) {
    auto window = std::make_unique<WindowNull>();
    auto device = std::make_unique<GraphicsDeviceNull>();
    auto clipboard = std::make_unique<TextClipboardNull>();
    std::unique_ptr<ImGuiContextNull> interfaceContext = ImGuiContextNull::Create();
    interfaceContext->Initialize();
    auto platform = std::make_unique<ImGuiPlatformNull>();
    auto renderer = std::make_unique<ImGuiRenderNull>();
    return std::make_unique<GUIContext>(std::move(window), std::move(device),
                                        std::move(interfaceContext), std::move(platform),
                                        std::move(renderer), std::move(clipboard));
}

}  // namespace ovra::zenkard
