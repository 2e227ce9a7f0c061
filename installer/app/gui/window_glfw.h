// The window back-end over GLFW: the main window holds the OpenGL context the graphics
// device draws with, and ends GLFW when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "installer/app/gui/glfw_key_mapper.h"
#include "installer/app/gui/window.h"
#include "installer/app/gui/x11_display_loss.h"
#include "installer/app/gui_application.h"

struct GLFWwindow;

namespace ovra::zenkard {

class WindowGLFW final : public IWindow {
public:
    // Null when GLFW cannot start or the window cannot be made; GLFW reports the cause on
    // the standard error stream. The window's OpenGL context is current on return, and the
    // calling thread is the one that draws: the display's loss is watched from before GLFW
    // starts (x11_display_loss.h).
    static std::unique_ptr<WindowGLFW> Create(const GUIContextConfiguration& configuration,
                                              bool debugContext);
    ~WindowGLFW() override;
    WindowGLFW(const WindowGLFW&) = delete;
    WindowGLFW& operator=(const WindowGLFW&) = delete;

    void Show(NativeWindowHandle window) override;
    void Hide(NativeWindowHandle window) override;
    bool IsIconified(NativeWindowHandle window) override;
    void RequestAttention(NativeWindowHandle window) override;
    bool IsVSyncEnabled() override { return vsync_; }
    int32_t GetRefreshRate() override;
    bool ShouldClose() override;
    bool TakeCloseRequest() override;
    // Neither touches a lost display; WaitEvents returns after at most one second.
    void PollEvents() override;
    void WaitEvents() override;
    void PostEmptyEvent() override;
    const KeyMapper& GetKeyMapper() override { return keyMapper_; }
    void Iconify(NativeWindowHandle window) override;
    // Full screen on the monitor that holds the window's centre; leaving it leaves a 1 x 1
    // window at (1, 1) that the caller places again.
    void ToggleFullScreen(NativeWindowHandle window, bool fullScreen) const override;
    void SetOpacity(NativeWindowHandle, float) override {}
    void ShowAndFocus(NativeWindowHandle window) override;
    bool RequestAttentionIfIconified(NativeWindowHandle window) override;
    void SetAlwaysOnTop(NativeWindowHandle window) override;
    void SetWindowRect(NativeWindowHandle window, int32_t x, int32_t y, int32_t width,
                       int32_t height) override;
    NativeWindowHandle GetHandle() override { return window_; }
    void SetIcon(NativeWindowHandle, const void*, int32_t, int32_t) override {}
    void OnContextDestroy() override {}
    // The process's X server (x11_display_loss.h).
    bool IsDisplayLost() const override { return IsX11DisplayLost(); }
    void SetDisplayLostHandler(std::function<void()> handler) override {
        SetX11DisplayLostHandler(std::move(handler));
    }
    // The display's watcher ends the run meanwhile (x11_display_loss.h).
    void RunDriverCalls(const std::function<void()>& calls) override { InX11DriverWait(calls); }

    // The main window's framebuffer size in pixels (width, height).
    std::pair<int32_t, int32_t> GetFramebufferSize() const;
    void SwapBuffers();

private:
    static constexpr double kLongestWaitSeconds = 1.0;

    WindowGLFW(GLFWwindow* window, bool vsync) : window_(window), vsync_(vsync) {}

    GLFWwindow* window_;
    bool vsync_;
    GLFWKeyMapper keyMapper_;
};

// GLFW's error callback: "Glfw Error <code>: <description>" on the standard error stream.
void GlfwErrorCallback(int error, const char* description);

}  // namespace ovra::zenkard
