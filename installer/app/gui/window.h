// The window back-end: the installer's window, its events and the key codes it speaks.
// Operations that take a NativeWindowHandle act on that window (for GLFW a GLFWwindow*).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace ovra::zenkard {

using NativeWindowHandle = void*;

// Translates between a back-end's key codes and the program's. Never destroyed through
// this type: the null mapper is one object for the process, a window owns its own.
class KeyMapper {
public:
    virtual std::optional<uint8_t> FromNative(int32_t nativeKey) const = 0;
    virtual std::optional<int32_t> ToNative(uint8_t key) const = 0;

protected:
    ~KeyMapper() = default;
};

class IWindow {
public:
    virtual ~IWindow() = default;

    virtual void Show(NativeWindowHandle window) = 0;
    virtual void Hide(NativeWindowHandle window) = 0;
    virtual bool IsIconified(NativeWindowHandle window) = 0;
    virtual void RequestAttention(NativeWindowHandle window) = 0;
    // The swap-interval flag the window was created with.
    virtual bool IsVSyncEnabled() = 0;
    // The refresh rate in Hz of the display that shows the main window; 0 when unknown.
    virtual int32_t GetRefreshRate() = 0;
    // Whether the user asked to close the main window.
    virtual bool ShouldClose() = 0;
    // Whether the user asked to close the main window since the last call; takes the
    // request, so that each one is answered once.
    virtual bool TakeCloseRequest() = 0;
    // Handles pending window events and returns.
    virtual void PollEvents() = 0;
    // Sleeps until a window event arrives (or PostEmptyEvent), then handles it.
    virtual void WaitEvents() = 0;
    // Wakes the thread in WaitEvents; the one operation callable from any thread.
    virtual void PostEmptyEvent() = 0;
    virtual const KeyMapper& GetKeyMapper() = 0;
    virtual void Iconify(NativeWindowHandle window) = 0;
    virtual void ToggleFullScreen(NativeWindowHandle window, bool fullScreen) const = 0;
    // Kept for the back-ends' sake; no back-end acts on it.
    virtual void SetOpacity(NativeWindowHandle window, float opacity) = 0;
    virtual void ShowAndFocus(NativeWindowHandle window) = 0;
    // Asks for attention when the window is iconified; true when it asked.
    virtual bool RequestAttentionIfIconified(NativeWindowHandle window) = 0;
    virtual void SetAlwaysOnTop(NativeWindowHandle window) = 0;
    // Screen pixels.
    virtual void SetWindowRect(NativeWindowHandle window, int32_t x, int32_t y, int32_t width,
                               int32_t height) = 0;
    // The main window's native handle.
    virtual NativeWindowHandle GetHandle() = 0;
    // Kept for the back-ends' sake; no back-end acts on it.
    virtual void SetIcon(NativeWindowHandle window, const void* rgbaPixels, int32_t width,
                         int32_t height) = 0;
    // Called first when the GUI context ends, while every other back-end still lives.
    virtual void OnContextDestroy() = 0;
    // Whether the connection to the display broke; from then on no back-end may call the
    // windowing or graphics library. A back-end without a display never loses it.
    virtual bool IsDisplayLost() const { return false; }
    // `handler` runs when the drawing thread meets the display's loss, inside the call that
    // met it, which never returns: the thread sleeps for good once the handler is done. Or,
    // while the drawing thread is inside RunDriverCalls, on another thread that noted the
    // loss; RunDriverCalls then never returns. Set on the drawing thread, outside
    // RunDriverCalls; an empty handler lets the call that met the loss return failed.
    virtual void SetDisplayLostHandler(std::function<void()>) {}
    // Runs `calls` on the drawing thread: its calls into the graphics library, which may wait
    // for the display without meeting its loss, made without the UI mutex and touching
    // nothing the loss handler releases, so that the handler may end the run from another
    // thread meanwhile. A back-end without a display only runs them.
    virtual void RunDriverCalls(const std::function<void()>& calls) { calls(); }
};

}  // namespace ovra::zenkard
