#include "installer/app/gui/imgui_platform_glfw.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

namespace ovra::zenkard {

std::unique_ptr<ImGuiPlatformGlfw> ImGuiPlatformGlfw::Create(NativeWindowHandle mainWindow) {
    ImGui_ImplGlfw_InitForOpenGL(static_cast<GLFWwindow*>(mainWindow), true);
    return std::unique_ptr<ImGuiPlatformGlfw>(new ImGuiPlatformGlfw());
}

ImGuiPlatformGlfw::~ImGuiPlatformGlfw() { ImGui_ImplGlfw_Shutdown(); }

void ImGuiPlatformGlfw::NewFrame() { ImGui_ImplGlfw_NewFrame(); }

}  // namespace ovra::zenkard
