/*
 * Draws pills whose fill, border and label each have their own colour, then checks which colours
 * reached the vertices and what boxes they cover. Drive takes the mouse to the wanted state over
 * several frames and leaves the button down for Mouse::Down, so a test that wants a click must
 * release it and draw once more. Options are built inside the draw callback, and a different set
 * of options means a different ConfigView type.
 */
#include "installer/ui/widgets/rounded_button.h"

#include <gtest/gtest.h>

#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

using B = ButtonBehavior;
using Fill0 = ButtonStyle::ColorI<B, 0>;
using Fill1 = ButtonStyle::ColorI<B, 1>;
using Fill2 = ButtonStyle::ColorI<B, 2>;
using Border0 = ButtonStyle::BorderColorI<B, 0>;
using Text0 = ButtonStyle::TextColorI<B, 0>;

// The fills differ only in the lowest byte, which is enough because colours are compared exactly.
constexpr ImU32 kIdle = 0xFF0000B0, kHover = 0xFF0000B1, kHeld = 0xFF0000B2, kBorder = 0xFF00C000,
                kText = 0xFFD00000;

// Frames with the mouse away, then over the button, then down on it.
enum class Mouse { Away, Over, Down };

template <class Draw>
void Drive(testing::WidgetTestFrame& frame, Mouse mouse, Draw draw) {
    // The point (190, 120) lies inside a pill from (100, 100) to (288, 148), and (700, 650) lies
    // well outside it.
    frame.MoveMouse(mouse == Mouse::Away ? ImVec2(700, 650) : ImVec2(190, 120));
    // The hover frames run with the button up, so the press that may follow starts on the pill, as
    // ImGui requires for a click.
    frame.SetMouseDown(false);
    frame.Frames(2, draw);
    if (mouse == Mouse::Down) {
        frame.SetMouseDown(true);
        frame.Frame(draw);
    }
}

TEST(RoundedButtonTest, PillFillsTheSizeWithTheBorderInsideIt) {
    testing::WidgetTestFrame frame;
    Drive(frame, Mouse::Away, [] {
        ConfigView options{
            Fill0{kIdle},        Border0{kBorder}, Text0{kText},    ButtonStyle::BorderWidth{2},
            Label{"Установить"}, Size{{188, 48}},  Pos{{100, 100}}, OnClick{[] {}}};
        RoundedButton::Draw(options, EmptyCallable{});
    });
    const auto fill = frame.BoxOf(kIdle);
    const auto border = frame.BoxOf(kBorder);
    const auto text = frame.BoxOf(kText);
    // Stops the test here if a colour was not drawn, because the optionals are dereferenced below.
    ASSERT_TRUE(fill && border && text);
    // Anti-aliasing draws the outermost half pixel in a fading fringe.
    EXPECT_NEAR(fill->min.x, 100.0f, 1.0f);
    EXPECT_NEAR(fill->min.y, 100.0f, 1.0f);
    // The far corner is position plus size: 100 + 188 = 288 and 100 + 48 = 148.
    EXPECT_NEAR(fill->max.x, 288.0f, 1.0f);
    EXPECT_NEAR(fill->max.y, 148.0f, 1.0f);
    // The border's centre line runs 1 pixel inside the edge (101 to 287); ImGui draws a
    // 2-pixel line as a textured quad 2 pixels wider on each side of that line.
    EXPECT_NEAR(border->min.x, 101.0f - 2.0f, 0.5f);
    EXPECT_NEAR(border->min.y, 101.0f - 2.0f, 0.5f);
    EXPECT_NEAR(border->max.x, 287.0f + 2.0f, 0.5f);
    EXPECT_NEAR(border->max.y, 147.0f + 2.0f, 0.5f);
    // Half circles at both ends: no fill vertex at the corners of the box.
    for (const ImDrawVert& v : frame.Vertices()) {
        if (v.col != kIdle) continue;
        // The radius is half the height, 24, so the top left arc is centred on (124, 124). The
        // point (104, 104) is about 28 away from it, so a round end leaves the 4-pixel corner
        // squares empty, while a square corner would put vertices there.
        const bool inCorner = (v.pos.x < 104 || v.pos.x > 284) && (v.pos.y < 104 || v.pos.y > 144);
        EXPECT_FALSE(inCorner) << v.pos.x << "," << v.pos.y;
    }
    // The label is centred.
    EXPECT_NEAR((text->min.x + text->max.x) * 0.5f, 194.0f, 2.0f);
    // The middle is 100 + 48 / 2 = 124. The tolerance is wider than for x because the glyphs need
    // not fill the line height evenly.
    EXPECT_NEAR((text->min.y + text->max.y) * 0.5f, 124.0f, 4.0f);
}

TEST(RoundedButtonTest, FillFollowsBehaviourBorderAndLabelDoNot) {
    struct Case {
        const char* name;
        bool heldFill;
        bool disabled;
        Mouse mouse;
        ImU32 fill;
        int clicks;
    };
    // A held button without a held fill falls back to behaviour 0, not to the hover fill. The
    // disabled rows have no item-state colour, so they also end at behaviour 0 whatever the mouse
    // does.
    const Case cases[] = {
        {"idle", true, false, Mouse::Away, kIdle, 0},
        {"hovered", true, false, Mouse::Over, kHover, 0},
        {"held", true, false, Mouse::Down, kHeld, 0},
        {"held without a held fill", false, false, Mouse::Down, kIdle, 0},
        {"disabled and held", true, true, Mouse::Down, kIdle, 0},
        {"disabled and hovered", true, true, Mouse::Over, kIdle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        int clicks = 0;
        auto draw = [&] {
            ConfigView base{Fill0{kIdle},
                            Fill1{kHover},
                            Border0{kBorder},
                            Text0{kText},
                            ButtonStyle::BorderWidth{2},
                            Label{"Далее"},
                            Size{{188, 48}},
                            Pos{{100, 100}},
                            c.disabled ? ItemState::Disabled : ItemState::Normal,
                            OnClick{[&clicks] { ++clicks; }}};
            // Which colours exist is decided by the option types at compile time, so adding the
            // held fill needs its own branch.
            if (c.heldFill) {
                auto options = With(std::move(base), Fill2{kHeld});
                RoundedButton::Draw(options, EmptyCallable{});
            } else {
                RoundedButton::Draw(base, EmptyCallable{});
            }
        };
        Drive(frame, c.mouse, draw);
        EXPECT_TRUE(frame.Drew(c.fill));
        for (ImU32 other : {kIdle, kHover, kHeld}) {
            if (other != c.fill) {
                EXPECT_FALSE(frame.Drew(other)) << std::hex << other;
            }
        }
        // Border and label have only a behaviour 0 colour, which serves every row and stays
        // undimmed when disabled.
        EXPECT_TRUE(frame.Drew(kBorder));
        EXPECT_TRUE(frame.Drew(kText));
        frame.SetMouseDown(false);
        frame.Frame(draw);
        // The release completes a click only where the press landed on an enabled button, which is
        // so in the two held rows.
        EXPECT_EQ(clicks, c.disabled || c.mouse != Mouse::Down ? 0 : 1);
    }
}

TEST(RoundedButtonTest, PlacementByCursorAlignmentPositionAndMargin) {
    struct Case {
        const char* name;
        int variant;
        ImVec2 fillMin;
        ImVec2 cursorAfter;
    };
    // The cursor stands at (10, 20) before the button; the window is 800 x 700, so 790 is
    // left of the cursor. After an item ImGui starts the next line at the indent (0).
    const Case cases[] = {
        {"at the cursor", 0, {10, 20}, {0, 68}},
        {"aligned right", 1, {790 - 188, 20}, {0, 68}},
        {"at Pos, cursor kept", 2, {300, 400}, {10, 20}},
        {"after a margin, which stays", 3, {15, 50}, {0, 98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        ImVec2 after;
        frame.Frames(2, [&] {
            ImGui::SetCursorPos(ImVec2(10, 20));
            const Fill0 fill{kIdle};
            const Size size{{188, 48}};
            const OnClick click{[] {}};
            // The presence of Pos, Align or Margin is part of the ConfigView type, so each variant
            // builds its own set.
            if (c.variant == 0) {
                ConfigView options{fill, Label{"a"}, size, click};
                RoundedButton::Draw(options, EmptyCallable{});
            } else if (c.variant == 1) {
                // With align (1, 0), x is 10 * 0 + (790 - 188) * 1 = 602 and y stays at the
                // cursor's 20.
                ConfigView options{fill, Label{"b"}, size, Align{{1, 0}}, click};
                RoundedButton::Draw(options, EmptyCallable{});
            } else if (c.variant == 2) {
                // An explicit Pos takes the button out of the flow, so the cursor stays at (10,
                // 20).
                ConfigView options{fill, Label{"c"}, size, Pos{{300, 400}}, click};
                RoundedButton::Draw(options, EmptyCallable{});
            } else {
                // The margin moves the start to (10 + 5, 20 + 30) = (15, 50), and the next line
                // begins at 50 + 48 = 98.
                ConfigView options{fill, Label{"d"}, size, Margin{{5, 30}}, click};
                RoundedButton::Draw(options, EmptyCallable{});
            }
            after = ImGui::GetCursorPos();
        });
        const auto fill = frame.BoxOf(kIdle);
        ASSERT_TRUE(fill.has_value());
        EXPECT_NEAR(fill->min.x, c.fillMin.x, 1.0f);
        EXPECT_NEAR(fill->min.y, c.fillMin.y, 1.0f);
        EXPECT_EQ(after.x, c.cursorAfter.x);
        EXPECT_EQ(after.y, c.cursorAfter.y);
    }
}

}  // namespace
}  // namespace ovra::zenkard::ui
