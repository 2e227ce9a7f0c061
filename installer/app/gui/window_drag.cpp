#include "installer/app/gui/window_drag.h"

#include <cmath>

namespace ovra::zenkard {

std::optional<WindowPoint> WindowDrag::Update(bool buttonDown, double cursorX, double cursorY,
                                              bool overControl, WindowPoint window, int width) {
    if (!buttonDown) {
        wasDown_ = dragging_ = false;
        return std::nullopt;
    }
    if (!wasDown_) {
        wasDown_ = true;
        dragging_ = !overControl && cursorY >= 0 && cursorY < areaHeight_ && cursorX >= 0 &&
                    cursorX < width;
        grabX_ = cursorX;
        grabY_ = cursorY;
        return std::nullopt;
    }
    if (!dragging_) return std::nullopt;
    // The grab point stays under the cursor: once the window has followed, the cursor is
    // back at the grab point in window coordinates.
    const int dx = static_cast<int>(std::lround(cursorX - grabX_));
    const int dy = static_cast<int>(std::lround(cursorY - grabY_));
    if (dx == 0 && dy == 0) return std::nullopt;
    return WindowPoint{window.x + dx, window.y + dy};
}

}  // namespace ovra::zenkard
