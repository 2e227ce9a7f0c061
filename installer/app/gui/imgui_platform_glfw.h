// The ImGui platform back-end over ImGui's own GLFW back-end, which installs its input
// callbacks on the main window. Key events are held and handed to ImGui a frame at a time
// (KeyEventQueue), so that no quick press is lost; dragging the top area moves the window.
#pragma once

#include <memory>

#include "installer/app/gui/imgui_backends.h"
#include "installer/app/gui/key_event_queue.h"
#include "installer/app/gui/window.h"
#include "installer/app/gui/window_drag.h"

namespace ovra::zenkard {

class ImGuiPlatformGlfw final : public IPlatform {
public:
    // The height of the window's top area that moves the window when dragged: the frame's
    // header, down to the product logo's lower edge.
    static constexpr double kDragAreaHeight = 86;

    // Needs a current ImGui context; the window is the GLFW main window.
    static std::unique_ptr<ImGuiPlatformGlfw> Create(NativeWindowHandle mainWindow);
    ~ImGuiPlatformGlfw() override;
    ImGuiPlatformGlfw(const ImGuiPlatformGlfw&) = delete;
    ImGuiPlatformGlfw& operator=(const ImGuiPlatformGlfw&) = delete;

    void NewFrame() override;

    // The window system's key callback: holds the event for a coming frame.
    static void QueueKey(void* window, int key, int scancode, int action, int mods);

private:
    explicit ImGuiPlatformGlfw(NativeWindowHandle window)
        : window_(window), drag_(kDragAreaHeight) {}

    void FollowDrag();

    NativeWindowHandle window_;
    KeyEventQueue keys_;
    WindowDrag drag_;
};

}  // namespace ovra::zenkard
