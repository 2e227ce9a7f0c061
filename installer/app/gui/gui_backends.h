// The GUI back-end sets the GUI shell can run on, and their assembly into a GUIContext:
// GLFW with OpenGL 2, or the null set that needs no display.
//
//   for (const GUIContextBackend& backend : CreateDefaultBackends())
//       if (auto context = CreateGUIContext(info, configuration, backend)) return context;
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "installer/app/gui/gui_context.h"
#include "installer/app/gui_application.h"
#include "installer/platform/info_data.h"

namespace ovra::zenkard {

enum class WindowBackendType : int32_t { GLFW = 0, Null = 2 };
enum class GraphicsBackendType : int32_t { OpenGL2 = 0, Null = 3 };
enum class RenderingType : int32_t { Hardware = 0, Software = 1 };

// One complete set of back-ends. The rendering type only takes part in choosing a set:
// GLFW with OpenGL 2 is assembled the same way for both.
struct GUIContextBackend {
    WindowBackendType window;
    GraphicsBackendType graphics;
    RenderingType rendering;

    friend bool operator==(const GUIContextBackend&, const GUIContextBackend&) = default;
};

// The steps that make the GLFW and OpenGL 2 set, one object each, in the order they are
// made; each gives null when its object cannot be made. Replaceable so that the assembly
// can be exercised without a display.
struct GlfwOpenGL2Steps {
    std::function<std::unique_ptr<IWindow>(const GUIContextConfiguration&)> window;
    std::function<std::unique_ptr<IGraphicsDevice>(IWindow&)> graphicsDevice;
    std::function<std::unique_ptr<ITextClipboard>(IWindow&)> clipboard;
    // Made and initialised.
    std::function<std::unique_ptr<IInterfaceContext>()> interfaceContext;
    std::function<std::unique_ptr<IPlatform>(NativeWindowHandle)> platform;
    std::function<std::unique_ptr<IRenderer>()> renderer;
};

// The real steps: WindowGLFW (no debug context), GraphicsDeviceOpenGL2, TextClipboardGLFW,
// ImGuiContextMeow, ImGuiPlatformGlfw, ImGuiRenderOpenGL2.
const GlfwOpenGL2Steps& DefaultGlfwOpenGL2Steps();

// {GLFW, OpenGL2, Hardware}, {GLFW, OpenGL2, Software}, {Null, Null, Software}.
std::vector<GUIContextBackend> CreateDefaultBackends();

// The context of one set, or null when it cannot be made or the combination is none of
// the default list's. GLFW and OpenGL 2 failures are reported on the standard error
// stream by those libraries; nothing is logged here.
std::unique_ptr<GUIContext> CreateGUIContext(
    const informers::InfoDataStorage& info, const GUIContextConfiguration& configuration,
    const GUIContextBackend& backend, const GlfwOpenGL2Steps& steps = DefaultGlfwOpenGL2Steps());

// Runs the steps in order; when one gives null, what was made so far is destroyed in the
// reverse order of its making and the result is null.
std::unique_ptr<GUIContext> CreateGlfwOpenGL2Context(
    const GUIContextConfiguration& configuration,
    const GlfwOpenGL2Steps& steps = DefaultGlfwOpenGL2Steps());

// The null set; never null.
std::unique_ptr<GUIContext> CreateNullContext(const GUIContextConfiguration& configuration);

}  // namespace ovra::zenkard
