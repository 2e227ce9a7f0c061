// The clipboard through GLFW's main window.
#pragma once

#include <optional>
#include <string>

#include "installer/app/gui/text_clipboard.h"
#include "installer/app/gui/window_glfw.h"

namespace ovra::zenkard {

class TextClipboardGLFW final : public ITextClipboard {
public:
    // The window outlives the clipboard.
    explicit TextClipboardGLFW(WindowGLFW& window) : window_(&window) {}

    bool SetText(const char* text) override;
    std::optional<std::string> GetText() override;

private:
    WindowGLFW* window_;
};

}  // namespace ovra::zenkard
