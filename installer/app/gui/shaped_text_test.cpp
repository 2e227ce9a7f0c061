/*
 * Checks shaped measuring and drawing against advances that HarfBuzz gives directly for the same
 * font file, so the expected shaped widths are mostly independent of the code under test. Before
 * each test the fixture loads that file twice into one atlas under different names, builds the
 * atlas and registers its fonts. The tests compare widths, heights, the stop position and vertex
 * positions. Partial sums of the reference advances treat entry i as character i, which holds
 * while each character gives one glyph.
 */
#include "installer/app/gui/shaped_text.h"

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "installer/app/gui/hb_font_map.h"
#include "installer/app/gui/hb_shaped_run.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/null_backends.h"

namespace ovra::zenkard {
namespace {

// A Cyrillic face from Debian's fonts-dejavu-core.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 20.0f;

const char* const kTexts[] = {
    "Установка KvetAdmin",
    "Привет, мир",
    "ТАУ Ъ ГА",
    "Съешь же ещё этих мягких французских булок",
};

// HarfBuzz's own advances of the whole text, in pixels of a kFontSize font.
std::vector<float> HarfBuzzAdvances(const std::string& text) {
    hb_blob_t* blob = hb_blob_create_from_file(kFontPath);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_ot_font_set_funcs(font);
    // The scale is in 1/64 pixel, 20 * 64 = 1280, so dividing x_advance by 64 below gives pixels
    // with their fraction.
    hb_font_set_scale(font, int(kFontSize * 64), int(kFontSize * 64));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_CYRILLIC);
    hb_buffer_set_language(buffer, hb_language_from_string("ru", -1));
    hb_feature_t kern{HB_TAG('k', 'e', 'r', 'n'), 1, 0, 0xFFFFFFFFu};
    hb_shape(font, buffer, &kern, 1);
    unsigned int count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<float> advances;
    // The positions belong to the buffer, so they are copied out before it is destroyed.
    for (unsigned int i = 0; i < count; ++i) advances.push_back(positions[i].x_advance / 64.0f);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return advances;
}

float Sum(const std::vector<float>& values, std::size_t count) {
    float sum = 0;
    // A count beyond the end sums what there is; a count of 0 gives 0, the pen offset of the first
    // letter.
    for (std::size_t i = 0; i < count && i < values.size(); ++i) sum += values[i];
    return sum;
}

class ShapedTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ImGui::GetIO needs a current context, so this comes before any use of the atlas.
        context_ = ImGuiContextNull::Create();
        context_->Initialize();
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        ImFontConfig plain;
        std::strcpy(plain.Name, "DejaVu Sans");
        font_ =
            atlas.AddFontFromFileTTF(kFontPath, kFontSize, &plain, atlas.GetGlyphRangesCyrillic());
        ImFontConfig maison;
        // Only the name differs from the plain font; file, size and glyph range are the same, so a
        // width difference between the two comes from the name.
        std::strcpy(maison.Name, "Maison Neuew400s20");
        maisonFont_ =
            atlas.AddFontFromFileTTF(kFontPath, kFontSize, &maison, atlas.GetGlyphRangesCyrillic());
        ASSERT_NE(font_, nullptr);
        ASSERT_TRUE(atlas.Build());
        RegisterAtlasFonts(HbFontMapInstance(), atlas);
    }

    std::unique_ptr<ImGuiContextNull> context_;
    ImFont* font_ = nullptr;
    ImFont* maisonFont_ = nullptr;
};

// The tolerance for the Maison face grows with the text: the eight characters of "ТАУ Ъ ГА" allow
// 8 / 64 = 0.125 pixel.
TEST_F(ShapedTextTest, MeasuresHarfBuzzAdvancesOfCyrillicText) {
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        const std::vector<float> advances = HarfBuzzAdvances(text);
        const float width = Sum(advances, advances.size());
        const ImVec2 size = CalcShapedTextSize(font_, kFontSize, FLT_MAX, 0.0f, text);
        EXPECT_NEAR(size.x, width, 0.01f);
        EXPECT_FLOAT_EQ(size.y, kFontSize);
        // Half the size scales the same advances.
        EXPECT_NEAR(CalcShapedTextSize(font_, kFontSize / 2, FLT_MAX, 0.0f, text).x, width / 2,
                    0.01f);
        // The "Maison" faces are shaped at three quarters of their size (HarfBuzz rounds
        // each advance to 1/64 pixel).
        EXPECT_NEAR(CalcShapedTextSize(maisonFont_, kFontSize, FLT_MAX, 0.0f, text).x,
                    width * 0.75f, advances.size() / 64.0f);
    }
}

TEST_F(ShapedTextTest, MeasuresLinesAndStopsBeforeTheCharacterThatReachesTheMaximum) {
    const std::string text = "Привет";
    const std::vector<float> advances = HarfBuzzAdvances(text);
    const char* remaining = nullptr;
    // The maximum equals the sum of the first three advances, and a character that just reaches it
    // is refused, so only two letters are measured.
    const ImVec2 size = CalcShapedTextSize(font_, kFontSize, Sum(advances, 3), 0.0f, text.c_str(),
                                           nullptr, &remaining);
    // "Пр" is two letters of two bytes each, so remaining lies 4 bytes into the text.
    EXPECT_EQ(remaining, text.c_str() + std::strlen("Пр"));
    EXPECT_NEAR(size.x, Sum(advances, 2), 0.01f);

    const std::string lines = "Привет\nмир";
    const ImVec2 twoLines = CalcShapedTextSize(font_, kFontSize, FLT_MAX, 0.0f, lines.c_str());
    EXPECT_NEAR(twoLines.x, Sum(advances, advances.size()), 0.01f);
    EXPECT_FLOAT_EQ(twoLines.y, 2 * kFontSize);

    const ImVec2 empty = CalcShapedTextSize(font_, kFontSize, FLT_MAX, 0.0f, "");
    EXPECT_FLOAT_EQ(empty.x, 0.0f);
    EXPECT_FLOAT_EQ(empty.y, kFontSize);
}

TEST_F(ShapedTextTest, WrapsWhereImGuiBreaksAndKeepsTheGlyphsInStep) {
    const std::string text = "мир мир";
    const float word = CalcShapedTextSize(font_, kFontSize, FLT_MAX, 0.0f, "мир").x;
    // One pixel less than ImGui's own width of "мир м" lets the first word fit but not the start
    // of the second, so the break falls at the blank. The blank is dropped there, which leaves
    // both lines one word wide.
    const float wrap = font_->CalcTextSizeA(kFontSize, FLT_MAX, 0.0f, "мир м").x - 1.0f;
    const ImVec2 size = CalcShapedTextSize(font_, kFontSize, FLT_MAX, wrap, text.c_str());
    EXPECT_FLOAT_EQ(size.y, 2 * kFontSize);
    EXPECT_NEAR(size.x, word, 0.01f);
}

TEST_F(ShapedTextTest, FontWithoutHarfBuzzFontMeasuresZeroWide) {
    ImFont unregistered;
    // The scale is size / FontSize, so FontSize must not stay 0.
    unregistered.FontSize = kFontSize;
    const ImVec2 size = CalcShapedTextSize(&unregistered, kFontSize, FLT_MAX, 0.0f, "аб");
    EXPECT_FLOAT_EQ(size.x, 0.0f);
    EXPECT_FLOAT_EQ(size.y, kFontSize);
}

TEST_F(ShapedTextTest, DrawsGlyphsAtShapedAdvances) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 100);
    ImGuiPlatformNull platform;
    platform.NewFrame();
    ImGui::NewFrame();
    ImDrawList* drawList = ImGui::GetForegroundDrawList();
    const int firstVertex = drawList->VtxBuffer.Size;
    const std::string text = "ТАУ";
    RenderShapedText(drawList, font_, kFontSize, ImVec2(10, 10), IM_COL32_WHITE, text.c_str());
    ASSERT_EQ(drawList->VtxBuffer.Size - firstVertex, 3 * 4);  // one quad per letter
    const std::vector<float> advances = HarfBuzzAdvances(text);
    const ImWchar letters[] = {0x0422, 0x0410, 0x0423};  // Т, А, У
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // With four vertices per quad, letter k's first corner, on its left edge, is at index 4 *
        // k; taking off the glyph's X0 leaves the pen position.
        const float left = drawList->VtxBuffer[firstVertex + 4 * k].pos.x;
        // ImGui puts each glyph's pen on a whole pixel.
        EXPECT_FLOAT_EQ(left - font_->FindGlyph(letters[k])->X0, std::floor(10 + Sum(advances, k)));
    }
    ImGui::EndFrame();
}

}  // namespace
}  // namespace ovra::zenkard
