/*
 * Draws labels into test frames and judges them by the vertices and clip rectangles they leave
 * behind. Label texts get one marker colour, which picks their vertices out of the frame. Sizes
 * that depend on the font are measured inside the frame body, while a font is current, and kept in
 * captured variables for the checks that follow. The spacing test draws no label and looks at
 * ImGui's style instead.
 */
#include "installer/ui/widgets/text_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "installer/ui/widgets/label_text.h"
#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

TEST(TextLabelTest, TextWiderThanTheSpaceLeftEndsWithAWholeGlyphAndDots) {
    constexpr ImU32 kColour = 0xFF5A6B7C;
    struct Case {
        const char* label;
        float regionWidth;
        // Glyphs, not bytes: nine Cyrillic letters take 18 bytes. Compared only when the text
        // fits, so the shortened rows leave it 0.
        int visibleGlyphs;
        bool shortened;
    };
    const Case cases[] = {
        {"Установка", 400, 9, false},
        // The box's edge runs through the "A" of "Admin", which is drawn whole.
        {"Не удалось установить Kvet Admin", 260, 0, true},
        {"/home/user/.local/share/KvetAdmin/bin", 120, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::WidgetTestFrame frame;
        ImVec2 origin;
        float clipWidth = 0.0f;
        float spacing = 0.0f;
        // The body runs twice and the captured values are overwritten, so they belong to the same
        // frame as the vertices read below.
        frame.Frames(2, [&] {
            ChildRegion("Row", ImVec2(c.regionWidth, 40), 0, [&] {
                origin = ImGui::GetCursorScreenPos();
                spacing = CalcLabelSize("  ", false).x;
                const float dots = CalcLabelSize("...", false).x;
                const float text = CalcLabelSize(c.label, true).x;
                // Repeats the width Draw gives its box. If dots and spacing took 20 pixels
                // together, the 260 pixel row would have its edge at 240.
                clipWidth = c.shortened ? c.regionWidth - (dots + spacing) : text;
                ConfigView options{Label{c.label}, Color<ImGuiCol_Text>{kColour}};
                TextLabel::Draw(options);
            });
        });
        const float clipRight = origin.x + clipWidth;
        // No clip rectangle cuts the text at the box's edge.
        for (const testing::DrawCommand& command : frame.Commands()) {
            // clip.z is the right side of the clip rectangle. The check covers texts that fit as
            // well.
            EXPECT_GT(std::fabs(command.clip.z - clipRight), 0.5f);
        }
        // Four vertices a glyph, in drawing order: the label's glyphs, then three dots.
        std::vector<ImDrawVert> glyphs;
        for (const ImDrawVert& v : frame.Vertices()) {
            if (v.col == kColour) glyphs.push_back(v);
        }
        ASSERT_EQ(glyphs.size() % 4, 0u);
        // 12 is three dots of four vertices. For a text that fits the range is empty, and the
        // resize below then removes nothing.
        const std::vector<ImDrawVert> dots(glyphs.end() - (c.shortened ? 12 : 0), glyphs.end());
        glyphs.resize(glyphs.size() - dots.size());
        if (!c.shortened) {
            EXPECT_EQ(static_cast<int>(glyphs.size()), 4 * c.visibleGlyphs);
            continue;
        }
        // Every glyph drawn starts inside the box; the last one crosses its edge whole.
        float right = 0.0f;
        // The left side is taken afresh for each glyph, while the right side is the furthest of
        // all glyphs, needed after the loop.
        for (size_t i = 0; i < glyphs.size(); i += 4) {
            float left = 1e9f;
            for (size_t k = i; k < i + 4; ++k) {
                left = std::fmin(left, glyphs[k].pos.x);
                right = std::fmax(right, glyphs[k].pos.x);
            }
            EXPECT_LT(left, clipRight);
        }
        // Fails if the text stops short of the edge or is cut exactly at it.
        EXPECT_GT(right, clipRight);
        float dotsLeft = 1e9f;
        for (const ImDrawVert& v : dots) dotsLeft = std::fmin(dotsLeft, v.pos.x);
        EXPECT_GE(dotsLeft, clipRight + spacing - 0.5f);
        EXPECT_LE(dotsLeft, origin.x + c.regionWidth);
    }
}

TEST(TextLabelTest, PositionAlignmentAndIndentPlaceTheText) {
    constexpr ImU32 kColour = 0xFF5A6B7C;
    struct Case {
        const char* name;
        // Selects the options in the body: each set of options makes a ConfigView of another type,
        // so they can't share one table column.
        int variant;
        ImVec2 expected;
    };
    const Case cases[] = {
        {"at Pos", 0, {30, 12}}, {"indented", 1, {25, 0}}, {"right aligned", 2, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        float width = 0.0f;
        frame.Frames(2, [&] {
            ChildRegion("Area", ImVec2(300, 100), 0, [&] {
                width = CalcLabelSize("Путь", true).x;
                const Color<ImGuiCol_Text> colour{kColour};
                if (c.variant == 0) {
                    ConfigView options{Label{"Путь"}, colour, Pos{{30, 12}}};
                    TextLabel::Draw(options);
                } else if (c.variant == 1) {
                    // With neither Pos nor Align the label goes to the left, so the 25 pixels can
                    // come only from the indent.
                    ConfigView options{Label{"Путь"}, colour, Indent{25}};
                    TextLabel::Draw(options);
                } else {
                    ConfigView options{Label{"Путь"}, colour, Align{{1, 0}}};
                    TextLabel::Draw(options);
                }
            });
        });
        // The right aligned row can't state its x in the table, since it depends on the measured
        // text: a 40 pixel text would start at 260.
        const ImVec2 expected = c.variant == 2 ? ImVec2(300 - width, 0) : c.expected;
        // The region stands at (0, 0); the glyphs start at the text's origin (a glyph's
        // bearing is under a pixel) and below its top.
        const std::optional<testing::Box> box = frame.BoxOf(kColour);
        ASSERT_TRUE(box.has_value());
        EXPECT_NEAR(box->min.x, expected.x, 1.5f);
        EXPECT_GE(box->min.y, expected.y);
        // The glyph's top may lie up to 8 pixels under the text's top: from 12 to just below 20 in
        // the Pos case.
        EXPECT_LT(box->min.y, expected.y + 8.0f);
    }
}

TEST(TextLabelTest, EmptyTextAddsNoItemAndDrawsNothing) {
    constexpr ImU32 kColour = 0xFF5A6B7C;
    testing::WidgetTestFrame frame;
    // Starts at a value other than the expected 0, so the test can't pass without the body having
    // run.
    ImGuiID lastItem = 1;
    frame.Frames(2, [&] {
        ChildRegion("Area", ImVec2(300, 100), 0, [&] {
            ConfigView options{Label{""}, Color<ImGuiCol_Text>{kColour}};
            TextLabel::Draw(options);
            lastItem = ImGui::GetItemID();
        });
    });
    EXPECT_FALSE(frame.Drew(kColour));
    EXPECT_EQ(lastItem, 0u);
}

TEST(TextLabelTest, ItemSpacingOptionHoldsOnlyWhileItsScopeLives) {
    testing::WidgetTestFrame frame;
    ImVec2 inside;
    ImVec2 after;
    frame.Frame([&] {
        {
            ConfigView options{ItemSpacing{{3, 5}}};
            ButtonScope scope(options);
            inside = ImGui::GetStyle().ItemSpacing;
        }
        after = ImGui::GetStyle().ItemSpacing;
    });
    EXPECT_EQ(inside.x, 3);
    EXPECT_EQ(inside.y, 5);
    // The 0 is the spacing WidgetTestFrame::Frame pushes, not ImGui's own default, so this shows
    // that the outer value came back.
    EXPECT_EQ(after.x, 0);
    EXPECT_EQ(after.y, 0);
}

}  // namespace
}  // namespace ovra::zenkard::ui
