/*
 * Loads the compiled-in font set into a real ImGui atlas and checks what comes out: the number and
 * order of fonts, their names and pixel sizes, and that Cyrillic text can be drawn and shaped. A
 * second test feeds in a request without a matching face and a family name too long for ImGui's
 * name field.
 */
#include "installer/app/gui/default_font_set.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>

#include "installer/app/gui/hb_font_map.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/shaped_text.h"

namespace ovra::zenkard {
namespace {

class DefaultFontSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGuiContextNull::Create();
        context_->Initialize();
    }

    // Declared before the context, so the set is destroyed after it and outlives the atlas that
    // was loaded from it.
    ui::FontSet set_ = DefaultFontSet();
    std::unique_ptr<ImGuiContextNull> context_;
};

TEST_F(DefaultFontSetTest, LoadsTheBuiltInFontThenEveryRequestInOrder) {
    ASSERT_EQ(set_.requests.size(), 27u);
    context_->LoadFonts(set_.faces, set_.requests);
    const std::vector<ui::LoadedFont>& fonts = context_->GetFonts();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(fonts.size(), 27u);
    // One more than the requests: ImGui's built-in 13 pixel font takes index 0, which is why
    // request i is compared with atlas font i + 1.
    ASSERT_EQ(atlas.Fonts.Size, 28);
    EXPECT_FLOAT_EQ(atlas.Fonts[0]->FontSize, 13.0f);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_EQ(fonts[i].imFont, atlas.Fonts[static_cast<int>(i) + 1]);
        EXPECT_EQ(fonts[i].font.size, set_.requests[i].size);
    }

    // A name is the family, "w" with the weight and "s" with the requested size before scaling;
    // the pixels are after it, so 14 * 4/3 gives 18.666667, while icons stay at 48 and 37.
    const struct {
        std::size_t index;
        const char* name;
        float pixels;
    } cases[] = {
        {0, "Maison Neuew300s14", 18.666667f},
        {7, "Maison Neuew400s14", 18.666667f},
        {26, "OVRA_ICONSw400s48", 48.0f},
        {24, "OVRA_ICONSw400s37", 37.0f},
    };
    for (const auto& c : cases) {
        const ImFont* font = fonts[c.index].imFont;
        EXPECT_STREQ(font->ConfigData->Name, c.name);
        EXPECT_FLOAT_EQ(font->FontSize, c.pixels) << c.name;
    }
    // Cyrillic text has glyphs and is shaped.
    const ImFont* text = fonts[7].imFont;
    EXPECT_NE(text->FindGlyphNoFallback(0x0416), nullptr);  // Ж
    EXPECT_NE(HbFontMapInstance().Find(text), nullptr);
    EXPECT_GT(CalcShapedTextSize(text, text->FontSize, 1e9f, 0.0f, "Установка").x, 0.0f);
}

TEST_F(DefaultFontSetTest, SkipsRequestsWithoutAFaceAndCutsLongNames) {
    const std::string longFamily(45, 'x');
    std::vector<ui::EmbeddedFont> faces = set_.faces;
    faces.push_back({longFamily, 400, set_.faces[1].data, ui::kTextGlyphRanges, false});
    // No face has weight 700, so the first request yields no font and only the second is loaded.
    const std::vector<ui::Font> requests{
        {"Maison Neue", 14, 700, 4.0f / 3.0f},
        {longFamily, 12, 400, 1.0f},
    };
    context_->LoadFonts(faces, requests);
    const std::vector<ui::LoadedFont>& fonts = context_->GetFonts();
    ASSERT_EQ(fonts.size(), 1u);
    // 45 letters plus "w400s12" would make 52 characters; ImGui's name field holds 40 bytes, which
    // leaves 39 and the terminating zero.
    EXPECT_EQ(std::strlen(fonts[0].imFont->ConfigData->Name), 39u);
}

}  // namespace
}  // namespace ovra::zenkard
