/*
 * Draws two radio buttons for one choice and checks them through the drawn vertices, the OnClick
 * calls and the target integer. Ring and label get separate colours, so a vertex's colour tells
 * which part it belongs to. Group records the ring centres on each draw, and the tests aim the
 * mouse and look for dots with them, so a frame must be drawn first. A click is played as separate
 * frames for hovering, pressing and releasing.
 */
#include "installer/ui/widgets/radio_button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

constexpr ImU32 kRing = 0xFF00E0E0;
constexpr ImU32 kRadioText = 0xFF102030;

// Two radio buttons, one below the other, for the values 1 and 2 of one choice.
struct Group {
    // Buttons carry the values 1 and 2, so the default 0 selects neither. A click writes through
    // target and leaves this field alone.
    int32_t current = 0;
    int32_t* target = nullptr;
    const char* labels[2] = {"Полная версия##full", "Простая версия##simple"};
    // Grows over all frames, so comparing the whole list also catches a second OnClick call.
    std::vector<int32_t> clicked;
    std::vector<ImVec2> centres;

    void Draw() {
        // Without this, indices 0 and 1 would keep pointing at the first frame's centres.
        centres.clear();
        ImGui::PushStyleColor(ImGuiCol_Text, kRadioText);
        for (int32_t value : {1, 2}) {
            // Read before the button is drawn, since drawing moves the cursor on.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            centres.push_back(ImVec2(std::floor(at.x + 9),
                                     std::floor(at.y + (ImGui::GetFrameHeight() + 2) * 0.5f)));
            ConfigView options{Label{labels[value - 1]},
                               RadioButton::Option{current, value, target},
                               RadioButton::BorderColor{kRing}, RadioButton::Padding{{8, 0}},
                               OnClick{[this, value] { clicked.push_back(value); }}};
            RadioButton::Draw(options, EmptyCallable{});
        }
        ImGui::PopStyleColor();
    }
};

// Whether a ring-coloured vertex lies inside the dot's radius around the centre.
bool DotAt(const testing::WidgetTestFrame& frame, ImVec2 centre) {
    for (const ImDrawVert& v : frame.Vertices()) {
        // The limit of 6 separates the dot, of radius 5, from the ring, whose vertices lie near
        // radius 9.
        if (v.col == kRing && std::hypot(v.pos.x - centre.x, v.pos.y - centre.y) < 6.0f) {
            return true;
        }
    }
    return false;
}

TEST(RadioButtonTest, DotMarksTheButtonWhoseValueIsCurrent) {
    struct Case {
        int32_t current;
        bool first;
        bool second;
    };
    // The value 7 belongs to neither button, so no dot may appear.
    for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{7, false, false}}) {
        SCOPED_TRACE(c.current);
        testing::WidgetTestFrame frame;
        Group group;
        group.current = c.current;
        frame.Frames(2, [&] { group.Draw(); });
        EXPECT_EQ(DotAt(frame, group.centres[0]), c.first);
        EXPECT_EQ(DotAt(frame, group.centres[1]), c.second);
        // The label shows only the text before "##": 12 and 13 glyphs (blanks draw none).
        EXPECT_EQ(frame.CountOf(kRadioText), 4 * (12 + 13));
    }
}

TEST(RadioButtonTest, ClickWritesTheValueAndRunsOnClick) {
    struct Case {
        const char* name;
        int32_t current;
        bool withTarget;
        int which;
        int32_t targetAfter;
    };
    // Clicking the selected button still writes its value, and without a target OnClick runs while
    // the integer stays -5.
    const Case cases[] = {
        {"other button", 1, true, 1, 2},
        {"selected button again", 1, true, 0, 1},
        {"no target", 1, false, 1, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        int32_t target = -5;
        Group group;
        group.current = c.current;
        group.target = c.withTarget ? &target : nullptr;
        frame.MoveMouse(ImVec2(600, 600));
        // These frames also fill the centres that the next mouse move reads.
        frame.Frames(2, [&] { group.Draw(); });
        // On the label, right of the ring.
        frame.MoveMouse(ImVec2(group.centres[c.which].x + 40, group.centres[c.which].y));
        frame.Frame([&] { group.Draw(); });
        frame.SetMouseDown(true);
        frame.Frame([&] { group.Draw(); });
        frame.SetMouseDown(false);
        frame.Frame([&] { group.Draw(); });
        EXPECT_EQ(group.clicked, std::vector<int32_t>{c.which + 1});
        EXPECT_EQ(target, c.targetAfter);
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    }
}

TEST(RadioButtonTest, InsideADisabledBlockNothingIsClickedAndOnlyTheLabelDims) {
    testing::WidgetTestFrame frame;
    int32_t target = 0;
    Group group;
    group.current = 1;
    group.target = &target;
    auto draw = [&] {
        ImGui::BeginDisabled(true);
        group.Draw();
        ImGui::EndDisabled();
    };
    frame.MoveMouse(ImVec2(600, 600));
    frame.Frames(2, draw);
    // Aims at the unselected button, where a working click would change target from 0 to 2.
    frame.MoveMouse(ImVec2(group.centres[1].x, group.centres[1].y));
    frame.Frame(draw);
    frame.SetMouseDown(true);
    frame.Frame(draw);
    frame.SetMouseDown(false);
    frame.Frame(draw);
    EXPECT_TRUE(group.clicked.empty());
    EXPECT_EQ(target, 0);
    EXPECT_TRUE(frame.Drew(kRing));
    // The label takes its colour from the style, whose alpha BeginDisabled lowers, so the exact
    // opaque value disappears.
    EXPECT_FALSE(frame.Drew(kRadioText));
    EXPECT_TRUE(DotAt(frame, group.centres[0]));
}

}  // namespace
}  // namespace ovra::zenkard::ui
