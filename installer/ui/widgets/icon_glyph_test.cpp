#include "installer/ui/widgets/icon_glyph.h"

#include <gtest/gtest.h>

#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

// The icons the icon face lacks or holds wrongly are drawn as shapes inside their box.
TEST(IconGlyphTest, FolderBookAndArrowAreDrawnAsShapesInTheirBox) {
    constexpr ImU32 kColour = 0xFF123456;
    const struct {
        const char* label;
        bool drawn;
        float heightShare;  // of the box's height the shape fills at least
    } cases[] = {
        {"\xEE\xAD\x81", true, 0.6f},  // the open folder
        {"\xEE\xAC\xBC", true, 0.6f},  // the reading link's book
        {"\xEE\x9D\x80", true, 0.3f},  // the finish button's arrow, in a font without it
        {"A", false, 0},
        {"\xEE\xAD\x81x", false, 0},  // not a single icon
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::WidgetTestFrame frame;
        bool drawn = false;
        const ImVec2 min(100, 100), max(124, 120);
        frame.Frame([&] {
            drawn = DrawIconSubstitute(ImGui::GetWindowDrawList(), c.label, min, max, kColour);
        });
        EXPECT_EQ(drawn, c.drawn);
        const std::optional<testing::Box> box = frame.BoxOf(kColour);
        ASSERT_EQ(box.has_value(), c.drawn);
        if (!c.drawn) continue;
        // Inside the box (the stroke may stand out by its half width), and filling its share
        // of its height.
        EXPECT_GE(box->min.x, min.x - 1.5f);
        EXPECT_LE(box->max.x, max.x + 1.5f);
        EXPECT_GE(box->min.y, min.y - 1.5f);
        EXPECT_LE(box->max.y, max.y + 1.5f);
        EXPECT_GT(box->max.y - box->min.y, (max.y - min.y) * c.heightShare);
    }
}

}  // namespace
}  // namespace ovra::zenkard::ui
