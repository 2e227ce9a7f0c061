/*
 * Checks the text button through two sources: the ImGui child window it draws in, which gives size
 * and position, and the vertices, which give colours and the underline. The windows are looked up
 * by name in ImGui's internal list after the frames have run. Clicks are played as hover, press
 * and release in successive frames, with the options rebuilt on each draw.
 */
#include "installer/ui/widgets/text_button.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "installer/ui/widgets/label_text.h"
#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

using B = ButtonBehavior;

// The button's child region: the active child window of the test window named by the label.
ImGuiWindow* RegionOf(const char* label) {
    // ImGui names a child window after its parent, a slash, the label, an underscore and an id.
    // The closing underscore keeps a label from matching a longer one that begins with it.
    const std::string prefix = std::string("Widgets/") + label + "_";
    for (ImGuiWindow* w : GImGui->Windows) {
        // The list also keeps windows that are no longer drawn, so Active limits the search to
        // current ones.
        if (w->Active && std::string(w->Name).rfind(prefix, 0) == 0) return w;
    }
    return nullptr;
}

TEST(TextButtonTest, SizeIsTheTextsWhereNotGiven) {
    struct Case {
        const char* label;
        ImVec2 size;
        bool widthGiven;
        bool heightGiven;
    };
    // A zero component asks for the measured text extent: {18, 0} gives a width of 18 and the
    // text's height.
    const Case cases[] = {{"Справка", {0, 0}, false, false},
                          {"Далее", {18, 0}, true, false},
                          {"Назад", {0, 30}, false, true},
                          {"Выход", {60, 30}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::WidgetTestFrame frame;
        ImVec2 text;
        frame.Frames(2, [&] {
            text = CalcLabelSize(c.label, true);
            ConfigView options{Label{c.label}, Size{c.size}, OnClick{[] {}}};
            TextButton::Draw(options, EmptyCallable{});
        });
        ImGuiWindow* region = RegionOf(c.label);
        ASSERT_NE(region, nullptr);
        // Keeps the width comparison from passing merely because both sides are zero.
        EXPECT_GT(text.x, 0.0f);
        EXPECT_EQ(region->Size.x, c.widthGiven ? c.size.x : text.x);
        // ImGui makes child windows whole pixels high.
        EXPECT_EQ(region->Size.y, c.heightGiven ? c.size.y : IM_FLOOR(text.y));
    }
}

TEST(TextButtonTest, AlignPlacesTheButtonInTheSpaceLeft) {
    testing::WidgetTestFrame frame;
    ImVec2 box;
    frame.Frames(2, [&] {
        ChildRegion("Box", ImVec2(72, 24), 0, [&] {
            box = ImGui::GetWindowPos();
            // The region is 72 wide with its cursor at 0, so x is (72 - 24) * 1 = 48, and y is (24
            // - 24) * 0.5 = 0.
            ConfigView options{Label{"x"}, Size{{24, 24}}, Align{{1.0f, 0.5f}}, OnClick{[] {}}};
            TextButton::Draw(options, EmptyCallable{});
        });
    });
    ImGuiWindow* button = nullptr;
    // This button is nested in Box, whose name and id come between the test window's name and the
    // label. RegionOf's prefix would not match, so the label is searched for inside the name.
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string(w->Name).find("/x_") != std::string::npos) button = w;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Pos.x - box.x, 48.0f);
    EXPECT_EQ(button->Pos.y - box.y, 0.0f);
}

TEST(TextButtonTest, TextColourFollowsStateAndBehaviourUndimmed) {
    // The disabled colour is translucent by itself and must arrive with exactly this alpha, not
    // multiplied by a further dimming.
    constexpr ImU32 kIdle = 0xFF0000A0, kHover = 0xFF0000A1, kHeld = 0xFF0000A2,
                    kDisabled = 0x26FFFFFF;
    struct Case {
        const char* name;
        ItemState state;
        bool hover;
        bool hold;
        ImU32 expected;
    };
    const Case cases[] = {
        {"idle", ItemState::Normal, false, false, kIdle},
        {"hovered", ItemState::Normal, true, false, kHover},
        {"held", ItemState::Normal, true, true, kHeld},
        {"disabled and hovered", ItemState::Disabled, true, false, kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        // No size is given, so the hit area is only as large as the text; (105, 105) is 5 pixels
        // inside its corner.
        frame.MoveMouse(c.hover ? ImVec2(105, 105) : ImVec2(500, 500));
        auto draw = [&] {
            ConfigView options{ButtonStyle::TextColorI<B, 0>{kIdle},
                               ButtonStyle::TextColorI<B, 1>{kHover},
                               ButtonStyle::TextColorI<B, 2>{kHeld},
                               ButtonStyle::TextColorI<ItemState, 2>{kDisabled},
                               Pos{{100, 100}},
                               Label{"Ссылка"},
                               c.state,
                               OnClick{[] {}}};
            TextButton::Draw(options, EmptyCallable{});
        };
        frame.Frames(2, draw);
        // The press comes after the hover frames, so it starts on the button; rows that do not
        // hold simply stay released.
        frame.SetMouseDown(c.hold);
        frame.Frame(draw);
        EXPECT_TRUE(frame.Drew(c.expected));
        for (ImU32 other : {kIdle, kHover, kHeld, kDisabled}) {
            if (other != c.expected) {
                EXPECT_FALSE(frame.Drew(other)) << std::hex << other;
            }
        }
    }
}

TEST(TextButtonTest, ClickRunsOnClickOnceAndUnderlineRunsAlongTheBottom) {
    testing::WidgetTestFrame frame;
    constexpr ImU32 kLink = 0xFF4378F4;
    int clicks = 0;
    auto draw = [&] {
        // Only behaviour 0 has a colour, so hovering and pressing draw the same one.
        ConfigView options{ButtonStyle::TextColorI<B, 0>{kLink},
                           Pos{{100, 200}},
                           Size{{185, 19}},
                           Label{"соглашением"},
                           OnClick{[&clicks] { ++clicks; }},
                           TextButton::SetUnderscore{true},
                           UnderlineOffset{{-1, -1}}};
        TextButton::Draw(options, EmptyCallable{});
    };
    // Lies inside the hit area, which runs from (100, 200) to (285, 219).
    frame.MoveMouse(ImVec2(150, 205));
    frame.SetMouseDown(false);
    frame.Frames(2, draw);
    frame.SetMouseDown(true);
    frame.Frame(draw);
    frame.SetMouseDown(false);
    frame.Frame(draw);
    EXPECT_EQ(clicks, 1);

    // The underline spans (99, 218) to (284, 218), beyond the centred text on both sides.
    frame.MoveMouse(ImVec2(500, 500));
    frame.Frames(2, draw);
    const std::optional<testing::Box> box = frame.BoxOf(kLink);
    ASSERT_TRUE(box.has_value());
    // The offset of -1 shifts both ends: 100 - 1 = 99 on the left and 99 + 185 = 284 on the right,
    // at height 200 + 19 - 1 = 218.
    EXPECT_NEAR(box->min.x, 99.0f, 1.0f);
    EXPECT_NEAR(box->max.x, 284.0f, 1.0f);
    // Outside the text only the line's vertices remain; ImGui centres a line on the pixel's
    // middle (218.5) and widens it for anti-aliasing.
    float top = 1e9f, bottom = -1e9f;
    for (const ImDrawVert& v : frame.Vertices()) {
        if (v.col == kLink && (v.pos.x < 110.0f || v.pos.x > 270.0f)) {
            top = std::fmin(top, v.pos.y);
            bottom = std::fmax(bottom, v.pos.y);
        }
    }
    // This also catches a missing line: with no vertex found, top and bottom keep their start
    // values and the middle comes out as 0.
    EXPECT_NEAR((top + bottom) * 0.5f, 218.5f, 0.6f);
    // Bounds the line's thickness, fringe included.
    EXPECT_LE(bottom - top, 4.0f);
}

}  // namespace
}  // namespace ovra::zenkard::ui
