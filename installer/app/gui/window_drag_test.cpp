/*
 * Feeds the window drag hand-made frames and checks each answer. One case follows a drag from
 * press to release; the other holds the button after a start that must not count. The frames build
 * on one another, since the drag remembers the button and its grab point.
 */
#include "installer/app/gui/window_drag.h"

#include <gtest/gtest.h>

namespace ovra::zenkard {
namespace {

constexpr int kWidth = 800;

TEST(WindowDragTest, APressInTheTopAreaDragsTheWindowUntilTheRelease) {
    WindowDrag drag(86);
    const WindowPoint at{112, 34};
    EXPECT_EQ(drag.Update(false, 400, 20, false, at, kWidth), std::nullopt);
    EXPECT_EQ(drag.Update(true, 400, 20, false, at, kWidth), std::nullopt);
    // Grabbed at (400, 20), the cursor is now (50, 30) further on, so the window goes from (112,
    // 34) to (162, 64).
    EXPECT_EQ(drag.Update(true, 450, 50, false, at, kWidth), (WindowPoint{162, 64}));
    // The window followed: the cursor is back on its grab point.
    EXPECT_EQ(drag.Update(true, 400, 20, false, {162, 64}, kWidth), std::nullopt);
    EXPECT_EQ(drag.Update(true, 390, 21, false, {162, 64}, kWidth), (WindowPoint{152, 65}));
    EXPECT_EQ(drag.Update(false, 390, 21, false, {152, 65}, kWidth), std::nullopt);
    EXPECT_EQ(drag.Update(false, 500, 90, false, {152, 65}, kWidth), std::nullopt);
}

TEST(WindowDragTest, PressesOutsideTheTopAreaOrOnAControlMoveNothing) {
    struct Case {
        double x, y;
        bool overControl;
    };
    // Row 86 and column 800 already lie outside: the area ends before its height and the window
    // before its width. The last point is inside, and only its control refuses it.
    for (const Case& c : {Case{400, 86, false}, Case{400, 300, false}, Case{-1, 10, false},
                          Case{800, 10, false}, Case{760, 50, true}}) {
        WindowDrag drag(86);
        EXPECT_EQ(drag.Update(true, c.x, c.y, c.overControl, {0, 0}, kWidth), std::nullopt);
        EXPECT_EQ(drag.Update(true, c.x + 30, c.y + 30, false, {0, 0}, kWidth), std::nullopt)
            << c.x << "," << c.y;
    }
    // A press that began elsewhere does not start a drag when it reaches the top area.
    WindowDrag drag(86);
    EXPECT_EQ(drag.Update(true, 400, 300, false, {0, 0}, kWidth), std::nullopt);
    EXPECT_EQ(drag.Update(true, 400, 10, false, {0, 0}, kWidth), std::nullopt);
    EXPECT_EQ(drag.Update(true, 420, 10, false, {0, 0}, kWidth), std::nullopt);
}

}  // namespace
}  // namespace ovra::zenkard
