/*
 * Checks the parts the frame window rests on: font lookup, the scope that pushes the frame's
 * style, and the placing of aligned child regions. Each test runs its checks inside a frame of the
 * test context, because ImGui's stacks, current font and cursor have meaning only there. The style
 * test compares stack depths before and after, which catches a push without its pop whatever value
 * was pushed.
 */
#include "installer/ui/frame_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/font_scope.h"
#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

// Family, size and weight must all match exactly, with no nearest font: 15 does not fall back to
// 14. Scale is left out of the match, so 7.0 still finds the same font.
TEST(FontScopeTest, FindsByFamilySizeAndWeightButNotScale) {
    testing::WidgetTestFrame frame;
    ImFont* regular14 = frame.FontOf(Font{"Maison Neue", 14, 400, 1.0f});
    ASSERT_NE(regular14, nullptr);
    struct Case {
        const char* name;
        Font font;
        ImFont* expected;
    };
    const Case cases[] = {
        {"other scale", {"Maison Neue", 14, 400, 7.0f}, regular14},
        {"unknown size", {"Maison Neue", 15, 400, 1.0f}, nullptr},
        {"unknown weight", {"Maison Neue", 14, 700, 1.0f}, nullptr},
        {"unknown family", {"Maison", 14, 400, 1.0f}, nullptr},
    };
    frame.Frame([&] {
        // The font in force before the loop. A failed lookup must leave it current, and popping
        // after each hit brings it back for the next case.
        ImFont* before = ImGui::GetFont();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FontScope scope(c.font);
            EXPECT_EQ(scope.Found(), c.expected);
            EXPECT_EQ(scope.Pushed(), c.expected != nullptr);
            EXPECT_EQ(ImGui::GetFont(), c.expected != nullptr ? c.expected : before);
            // FontScope does not pop what it pushed: whoever asked for the font pops it, and only
            // after a hit. FrameStyleScope relies on this when it keeps the font beyond the
            // temporary FontScope.
            if (scope.Pushed()) ImGui::PopFont();
        }
    });
    // Outside a frame no table is on the stack: nothing is found.
    EXPECT_EQ(FontTableStack::Top(), nullptr);
    // A lookup without a table must give null, even for a font that the table is known to hold.
    EXPECT_EQ(FontScope(Font{"Maison Neue", 14, 400, 1.0f}).Found(), nullptr);
}

TEST(FrameStyleScopeTest, PushesTheFrameStyleAndPopsAllOfIt) {
    testing::WidgetTestFrame frame;
    frame.Frame([&] {
        // Depths are compared rather than values, since a leftover push of an equal value would
        // not show in the style.
        const int colours = GImGui->ColorStack.Size;
        const int variables = GImGui->StyleVarStack.Size;
        const int fonts = GImGui->FontStack.Size;
        {
            FrameWindowOptions options;
            // The table has to be given: the scope pushes an empty one otherwise, and the 32-pixel
            // font expected below would not be found.
            options.fonts = &frame.Fonts();
            options.textColour = 0xFFFFFFFF;
            FrameStyleScope scope(options);
            EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_WindowBg), 0xFF4E3D30u);
            // The packed colour is turned into floats when pushed and back when read, and must
            // survive both unchanged.
            EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_ModalWindowDimBg), 0x7F1F1409u);
            EXPECT_EQ(ImGui::GetStyle().ScrollbarSize, 12.0f);
            EXPECT_EQ(ImGui::GetStyle().ChildBorderSize, 0.0f);
            EXPECT_EQ(ImGui::GetFont(), frame.FontOf(Font{"Maison Neue", 32, 400, 1.0f}));
        }
        EXPECT_EQ(GImGui->ColorStack.Size, colours);
        EXPECT_EQ(GImGui->StyleVarStack.Size, variables);
        EXPECT_EQ(GImGui->FontStack.Size, fonts);
    });
}

// The margin counts inwards from the edge that the alignment picks. In the 800 x 700 window, top
// right gives x = 800 - 72 - 40 = 688, bottom right gives y = 700 - 100 - 20 = 580, and the centre
// gives x = (800 - 100) / 2 = 350.
TEST(ChildRegionTest, AlignmentAndMarginPlaceTheRegion) {
    struct Case {
        const char* name;
        ImVec2 align;
        ImVec2 margin;
        ImVec2 size;
        ImVec2 expected;
    };
    const Case cases[] = {
        {"top left", {0, 0}, {40, 36}, {200, 50}, {40, 36}},
        {"top right", {1, 0}, {40, 40}, {72, 24}, {688, 40}},
        {"bottom right", {1, 1}, {10, 20}, {100, 100}, {690, 580}},
        {"centre", {0.5f, 0.5f}, {0, 0}, {100, 100}, {350, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        ImVec2 at;
        ImVec2 cursorAfter;
        // Both frames write `at` and `cursorAfter`, so the values checked are those of the second,
        // when ImGui already knows the windows from the first.
        frame.Frames(2, [&] {
            AlignedChildRegion(c.name, c.size, 0, c.align, c.margin,
                               [&] { at = ImGui::GetWindowPos(); });
            cursorAfter = ImGui::GetCursorPos();
        });
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        // The region is one item at the cursor's place in the layout: the cursor moved past
        // the outer group only.
        EXPECT_EQ(cursorAfter.x, 0.0f);
    }
}

}  // namespace
}  // namespace ovra::zenkard::ui
