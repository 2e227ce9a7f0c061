/*
 * Passes clipboard text through GLFW calls made on the window's native handle.
 */
#include "installer/app/gui/text_clipboard_glfw.h"

#include <GLFW/glfw3.h>

namespace ovra::zenkard {

bool TextClipboardGLFW::SetText(const char* text) {
    glfwSetClipboardString(static_cast<GLFWwindow*>(window_->GetHandle()), text);
    return true;
}

std::optional<std::string> TextClipboardGLFW::GetText() {
    const char* text = glfwGetClipboardString(static_cast<GLFWwindow*>(window_->GetHandle()));
    if (text == nullptr) return std::nullopt;
    // GLFW owns the string and may free it on a later clipboard call, hence the copy.
    return std::string(text);
}

}  // namespace ovra::zenkard
