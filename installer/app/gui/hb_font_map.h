// The HarfBuzz font of every ImGui font that shaped text is drawn or measured with.
//
//   RegisterAtlasFonts(HbFontMapInstance(), *ImGui::GetIO().Fonts);  // after the build
#pragma once

#include <hb.h>
#include <imgui.h>

#include <cstdint>
#include <map>

namespace ovra::zenkard {

// ImGui font to HarfBuzz font; owns the HarfBuzz fonts. Not locked: fonts are registered
// and used on the thread that owns the ImGui context.
class HbFontMap {
public:
    HbFontMap() = default;
    ~HbFontMap();
    HbFontMap(const HbFontMap&) = delete;
    HbFontMap& operator=(const HbFontMap&) = delete;

    // Stores the font under the ImGui font; a font it replaces is destroyed.
    void Set(const ImFont* font, hb_font_t* hbFont);
    // Null when the ImGui font was never registered.
    hb_font_t* Find(const ImFont* font) const;

private:
    std::map<const ImFont*, hb_font_t*> fonts_;
};

// The one map of the process.
HbFontMap& HbFontMapInstance();

// Makes the HarfBuzz font of an ImGui font from its TrueType bytes (first face), which are
// not copied and must outlive it. Its scale gives 26.6 positions for a font of FontSize
// pixels, times 0.75 for the "Maison" text faces, whose outlines are drawn at 4/3 of their
// nominal size.
void RegisterHbFont(HbFontMap& map, const void* data, int32_t size, const ImFont* font);

// Registers every font of a built atlas from its first source's bytes, which the atlas
// keeps until it is cleared.
void RegisterAtlasFonts(HbFontMap& map, const ImFontAtlas& atlas);

}  // namespace ovra::zenkard
