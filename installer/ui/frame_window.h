// The frame window: the one ImGui window the installer view draws into, with the frame's
// style, filling the native window, and its show-on-appear and close-request rules.
//
//   ui::FrameWindowOptions options = ...;
//   ui::DrawFrameWindow(options, window, [&] { DrawRegions(); });
#pragma once

#include <imgui.h>

#include <functional>

#include "installer/app/gui/ui_font.h"
#include "installer/app/gui/window.h"
#include "installer/ui/widgets/font_scope.h"

namespace ovra::zenkard::ui {

// What the frame remembers between frames.
struct FrameWindowRecord {
    ImVec2 lastPosition{0, 0};
    ImVec2 lastSize{0, 0};
    bool visibleLastFrame = false;
};

struct FrameWindowOptions {
    const FontTable* fonts = nullptr;
    Font font{"Maison Neue", 32, 400, 1.0f};
    ImU32 textColour = 0xFFFFFFFF;
    const char* name = "";
    ImVec2 size{800, 700};
    FrameWindowRecord* record = nullptr;
    NativeWindowHandle* nativeHandle = nullptr;
    bool* centreOnNextFrame = nullptr;
    ImVec2 centringPivot{0.5f, 0.5f};
    std::function<void()> minimise;
    std::function<void()> close;
    std::function<void()> show;
};

// The frame's colours and style variables, pushed for its lifetime and popped in reverse.
class FrameStyleScope {
public:
    explicit FrameStyleScope(const FrameWindowOptions& options);
    ~FrameStyleScope();
    FrameStyleScope(const FrameStyleScope&) = delete;
    FrameStyleScope& operator=(const FrameStyleScope&) = delete;

private:
    bool fontPushed_ = false;
};

// Window flags of the frame: no title bar, no resizing, no scrolling, no collapsing, no
// background of its own, no saved settings, padding always applied.
inline constexpr ImGuiWindowFlags kFrameWindowFlags = 0x101BB;

// Begins the frame window over the whole native window and, once the native window exists
// and the window is visible, draws the regions; then the show-on-appear rule (show once
// after a frame in which the window was not visible) and the close rule (a new close request
// of the window system runs the close action, when there is one).
void DrawFrameWindow(FrameWindowOptions& options, IWindow& window,
                     const std::function<void()>& regions);

}  // namespace ovra::zenkard::ui
