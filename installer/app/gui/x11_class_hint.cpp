/*
 * Strips the spaces from a window title and sets the result as the window's X11 class through
 * Xlib, on GLFW's own display connection.
 */
#include "installer/app/gui/x11_class_hint.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <vector>

namespace ovra::zenkard {

std::string ClassHintFromTitle(const std::string& title) {
    std::string hint = title;
    hint.erase(std::remove(hint.begin(), hint.end(), ' '), hint.end());
    return hint;
}

void SetX11ClassHint(GLFWwindow* window, const std::string& title) {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    const Window x11Window = glfwGetX11Window(window);
    XClassHint* hint = XAllocClassHint();
    if (hint == nullptr) return;
    std::string text = ClassHintFromTitle(title);
    std::vector<char> name(text.begin(), text.end());
    name.push_back('\0');
    // Both fields borrow the vector's buffer, so it must outlive the XSetClassHint call; XFree
    // then releases only the structure.
    hint->res_name = name.data();
    hint->res_class = name.data();
    XSetClassHint(display, x11Window, hint);
    XFree(hint);
}

}  // namespace ovra::zenkard
