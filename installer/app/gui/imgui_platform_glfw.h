// The ImGui platform back-end over ImGui's own GLFW back-end, which installs its input
// callbacks on the main window.
#pragma once

#include <memory>

#include "installer/app/gui/imgui_backends.h"
#include "installer/app/gui/window.h"

namespace ovra::zenkard {

class ImGuiPlatformGlfw final : public IPlatform {
public:
    // Needs a current ImGui context; the window is the GLFW main window.
    static std::unique_ptr<ImGuiPlatformGlfw> Create(NativeWindowHandle mainWindow);
    ~ImGuiPlatformGlfw() override;
    ImGuiPlatformGlfw(const ImGuiPlatformGlfw&) = delete;
    ImGuiPlatformGlfw& operator=(const ImGuiPlatformGlfw&) = delete;

    void NewFrame() override;

private:
    ImGuiPlatformGlfw() = default;
};

}  // namespace ovra::zenkard
