/*
 * Runs the installer's window on GLFW: creation, placement, events, full screen and teardown.
 * Creation sets up error reporting and the watch for a lost X display before GLFW starts, then
 * makes the window hidden, centres it and makes its OpenGL context current. Methods that take a
 * handle act on that window, while the size, swap and close calls use the owned one. Several calls
 * first ask whether the display is lost and then do nothing, so the frame loop can go on to notice
 * the loss.
 */
#include "installer/app/gui/window_glfw.h"

#include <GLFW/glfw3.h>

#include <cstdio>

#include "installer/app/gui/centred_position.h"
#include "installer/app/gui/x11_class_hint.h"
#include "installer/app/gui/x11_display_loss.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {
namespace {

GLFWwindow* AsGlfw(NativeWindowHandle window) { return static_cast<GLFWwindow*>(window); }

// The monitor whose work area holds the window's centre (edges included); the primary
// monitor when none does.
GLFWmonitor* GetCurrentGLFWMonitor(GLFWwindow* window) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    const int centreX = x + width / 2;
    const int centreY = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (monitors == nullptr) {
        ZK_LOG_ERROR(L"::glfwGetMonitors error");
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        if (monitors[i] == nullptr) {
            ZK_LOG_WARNING(L"::glfwGetMonitors[%1%] is null!", i);
            continue;
        }
        int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
        glfwGetMonitorWorkarea(monitors[i], &workX, &workY, &workWidth, &workHeight);
        // On an edge shared by two monitors the first in GLFW's list wins. An 800 x 700 window at
        // (112, 34) has its centre at (512, 384).
        if (workX <= centreX && centreX <= workX + workWidth && workY <= centreY &&
            centreY <= workY + workHeight) {
            return monitors[i];
        }
    }
    // Reached when the centre lies in no work area, say under a task bar or off the screens. This
    // can be null too, so callers check the result.
    return glfwGetPrimaryMonitor();
}

// Centres the (not yet shown) window in the primary monitor's work area; the user's
// placement stays afterwards.
void CentreOnPrimaryMonitor(GLFWwindow* window) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return;
    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
    glfwGetMonitorWorkarea(monitor, &workX, &workY, &workWidth, &workHeight);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    const ImVec2 position = CentredPosition(
        ImVec2(static_cast<float>(workX), static_cast<float>(workY)),
        ImVec2(static_cast<float>(workWidth), static_cast<float>(workHeight)),
        ImVec2(static_cast<float>(width), static_cast<float>(height)), ImVec2(0.5f, 0.5f));
    // The cast drops a half pixel: 800 x 700 in a work area of 1920 x 1053 at (0, 27) gives (560,
    // 203.5), set as (560, 203).
    glfwSetWindowPos(window, static_cast<int>(position.x), static_cast<int>(position.y));
}

}  // namespace

void GlfwErrorCallback(int error, const char* description) {
    std::fprintf(stderr, "Glfw Error %d: %s\n", error, description);
}

std::unique_ptr<WindowGLFW> WindowGLFW::Create(const GUIContextConfiguration& configuration,
                                               bool debugContext) {
    // Set before glfwInit, which GLFW allows, so a failed start is reported as well.
    glfwSetErrorCallback(GlfwErrorCallback);
    // glfwInit opens the display: a loss from its first request on is met as at any later
    // moment.
    WatchX11DisplayLoss();
    if (glfwInit() == GLFW_FALSE) return nullptr;
    // GLFW has a display to give only once glfwInit has succeeded; marked here, it is already
    // watched when the window's own requests go out.
    WatchGlfwX11Display();
    glfwDefaultWindowHints();
    // Hidden until the first frame is drawn; the installer draws its own frame.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, debugContext ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(configuration.width, configuration.height,
                                          configuration.title.c_str(), nullptr, nullptr);
    if (window == nullptr) return nullptr;
    // From here the object owns the window, and its destructor ends GLFW too. The constructor is
    // private, which rules out std::make_unique.
    std::unique_ptr<WindowGLFW> result(new WindowGLFW(window, configuration.vsync));
    // The main window is the installer's frame, so it carries the class hint.
    SetX11ClassHint(window, configuration.title);
    CentreOnPrimaryMonitor(window);
    glfwMakeContextCurrent(window);
    // The swap interval belongs to the current context, so this has to follow
    // glfwMakeContextCurrent.
    glfwSwapInterval(configuration.vsync ? 1 : 0);
    return result;
}

WindowGLFW::~WindowGLFW() {
    // A lost display takes no more calls: GLFW's window and connection stay to the end of
    // the process.
    if (IsX11DisplayLost()) return;
    glfwDestroyWindow(window_);
    // The watcher stops and the display pointer is dropped before glfwTerminate closes the
    // connection; a fault handler running later would otherwise look at a freed display.
    ForgetGlfwX11Display();
    glfwTerminate();
}

void WindowGLFW::Show(NativeWindowHandle window) {
    if (!IsX11DisplayLost()) glfwShowWindow(AsGlfw(window));
}

void WindowGLFW::Hide(NativeWindowHandle window) {
    if (!IsX11DisplayLost()) glfwHideWindow(AsGlfw(window));
}

bool WindowGLFW::IsIconified(NativeWindowHandle window) {
    return glfwGetWindowAttrib(AsGlfw(window), GLFW_ICONIFIED) != 0;
}

void WindowGLFW::RequestAttention(NativeWindowHandle window) {
    glfwRequestWindowAttention(AsGlfw(window));
}

// Zero stands for a rate that cannot be told, as without a monitor or a video mode.
int32_t WindowGLFW::GetRefreshRate() {
    GLFWmonitor* monitor = GetCurrentGLFWMonitor(window_);
    if (monitor == nullptr) return 0;
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    return mode != nullptr ? mode->refreshRate : 0;
}

bool WindowGLFW::ShouldClose() { return glfwWindowShouldClose(window_) != 0; }

bool WindowGLFW::TakeCloseRequest() {
    if (glfwWindowShouldClose(window_) == 0) return false;
    // Clearing the flag makes a request count once: ShouldClose is false again until the next one.
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    return true;
}

void WindowGLFW::PollEvents() {
    if (!IsX11DisplayLost()) glfwPollEvents();
}

void WindowGLFW::WaitEvents() {
    // On a broken connection GLFW's wait finds the socket readable and no event, again and
    // again: bounded, the wait returns and the frame loop sees the loss.
    if (!IsX11DisplayLost()) glfwWaitEventsTimeout(kLongestWaitSeconds);
}

void WindowGLFW::PostEmptyEvent() {
    // GLFW lets any thread post this; it ends a wait in WaitEvents early.
    if (!IsX11DisplayLost()) glfwPostEmptyEvent();
}

void WindowGLFW::Iconify(NativeWindowHandle window) { glfwIconifyWindow(AsGlfw(window)); }

void WindowGLFW::ToggleFullScreen(NativeWindowHandle window, bool fullScreen) const {
    if (window == nullptr) {
        ZK_LOG_ERROR(L"window_handle is null!");
        return;
    }
    GLFWmonitor* monitor = GetCurrentGLFWMonitor(AsGlfw(window));
    if (monitor == nullptr) {
        ZK_LOG_ERROR(L"GetCurrentGLFWMonitor is null!");
        return;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (mode == nullptr) {
        ZK_LOG_ERROR(L"glfwGetVideoMode is null!");
        return;
    }
    int monitorX = 0, monitorY = 0;
    glfwGetMonitorPos(monitor, &monitorX, &monitorY);
    if (fullScreen) {
        // The monitor's current mode is asked for, so its resolution stays as it is; GLFW ignores
        // the position for a full-screen window.
        glfwSetWindowMonitor(AsGlfw(window), monitor, monitorX, monitorY, mode->width, mode->height,
                             GLFW_DONT_CARE);
    } else {
        glfwSetWindowMonitor(AsGlfw(window), nullptr, 1, 1, 1, 1, GLFW_DONT_CARE);
    }
}

void WindowGLFW::ShowAndFocus(NativeWindowHandle window) {
    glfwShowWindow(AsGlfw(window));
    // GLFW wants a window visible before it takes the focus, so showing comes first.
    glfwFocusWindow(AsGlfw(window));
}

bool WindowGLFW::RequestAttentionIfIconified(NativeWindowHandle window) {
    if (glfwGetWindowAttrib(AsGlfw(window), GLFW_ICONIFIED) == 0) return false;
    glfwRequestWindowAttention(AsGlfw(window));
    return true;
}

void WindowGLFW::SetAlwaysOnTop(NativeWindowHandle window) {
    glfwSetWindowAttrib(AsGlfw(window), GLFW_FLOATING, GLFW_TRUE);
}

void WindowGLFW::SetWindowRect(NativeWindowHandle window, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
    // Shrunk first, so the window moves at 1 x 1 and its old size is not carried to the new
    // position.
    glfwSetWindowSize(AsGlfw(window), 1, 1);
    glfwSetWindowPos(AsGlfw(window), x, y);
    glfwSetWindowSize(AsGlfw(window), width, height);
}

std::pair<int32_t, int32_t> WindowGLFW::GetFramebufferSize() const {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return {width, height};
}

void WindowGLFW::SwapBuffers() { glfwSwapBuffers(window_); }

}  // namespace ovra::zenkard
