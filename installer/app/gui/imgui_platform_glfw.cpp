/*
 * Feeds GLFW input to ImGui and moves the window when its top area is dragged. A key event goes
 * from OnKey to QueueKey, which finds the object through the window's user pointer and queues the
 * event; NewFrame later replays it into ImGui's own callback. The user pointer holds one object,
 * so a window can have only one such platform at a time.
 */
#include "installer/app/gui/imgui_platform_glfw.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

namespace ovra::zenkard {
namespace {

GLFWwindow* AsGlfw(NativeWindowHandle window) { return static_cast<GLFWwindow*>(window); }

void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    ImGuiPlatformGlfw::QueueKey(window, key, scancode, action, mods);
}

}  // namespace

std::unique_ptr<ImGuiPlatformGlfw> ImGuiPlatformGlfw::Create(NativeWindowHandle mainWindow) {
    // The `true` installs ImGui's own callbacks; this comes first because it would otherwise
    // overwrite OnKey.
    ImGui_ImplGlfw_InitForOpenGL(AsGlfw(mainWindow), true);
    std::unique_ptr<ImGuiPlatformGlfw> platform(new ImGuiPlatformGlfw(mainWindow));
    // ImGui's key callback is replaced by the queue, which hands the events on to it.
    glfwSetWindowUserPointer(AsGlfw(mainWindow), platform.get());
    glfwSetKeyCallback(AsGlfw(mainWindow), OnKey);
    return platform;
}

ImGuiPlatformGlfw::~ImGuiPlatformGlfw() {
    // The callback and user pointer are cleared while the window still exists, so that no later
    // key event reaches the destroyed object.
    glfwSetKeyCallback(AsGlfw(window_), nullptr);
    glfwSetWindowUserPointer(AsGlfw(window_), nullptr);
    ImGui_ImplGlfw_Shutdown();
}

void ImGuiPlatformGlfw::QueueKey(void* window, int key, int scancode, int action, int mods) {
    auto* platform = static_cast<ImGuiPlatformGlfw*>(glfwGetWindowUserPointer(AsGlfw(window)));
    if (platform != nullptr) platform->keys_.Push({key, scancode, action, mods});
}

// Must run before ImGui::NewFrame, which samples the key state set here. An Enter pressed and
// released between frames is replayed as down in this frame and up in the next.
void ImGuiPlatformGlfw::NewFrame() {
    for (const KeyEvent& e : keys_.TakeFrame()) {
        ImGui_ImplGlfw_KeyCallback(AsGlfw(window_), e.key, e.scancode, e.action, e.mods);
    }
    FollowDrag();
    ImGui_ImplGlfw_NewFrame();
}

void ImGuiPlatformGlfw::FollowDrag() {
    GLFWwindow* window = AsGlfw(window_);
    double cursorX = 0, cursorY = 0;
    glfwGetCursorPos(window, &cursorX, &cursorY);
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    // The hovered item is the last frame's: the cursor over a control presses the control.
    const bool down = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
    // The cursor position is relative to the window's content area, the window position to the
    // screen. Update gives a value only when the window is to move.
    if (const auto moved =
            drag_.Update(down, cursorX, cursorY, ImGui::IsAnyItemHovered(), {x, y}, width)) {
        glfwSetWindowPos(window, moved->x, moved->y);
    }
}

}  // namespace ovra::zenkard
