// Moves the undecorated main window when the user drags its top area with the left mouse
// button, as users expect of a window without a title bar. Fed once a frame with the
// pointer's state; the window system does the moving.
#pragma once

#include <optional>

namespace ovra::zenkard {

struct WindowPoint {
    int x;
    int y;

    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

class WindowDrag {
public:
    // The height of the top area, in window pixels from the window's top edge.
    explicit WindowDrag(double areaHeight) : areaHeight_(areaHeight) {}

    // One frame's pointer: the left button's state, the cursor in window coordinates,
    // whether the cursor is over one of the window's controls (a press there is the
    // control's), the window's position and width. Gives the window's new position while a
    // drag that began in the top area moves the cursor.
    std::optional<WindowPoint> Update(bool buttonDown, double cursorX, double cursorY,
                                      bool overControl, WindowPoint window, int width);

private:
    double areaHeight_;
    bool wasDown_ = false;
    bool dragging_ = false;
    double grabX_ = 0;
    double grabY_ = 0;
};

}  // namespace ovra::zenkard
