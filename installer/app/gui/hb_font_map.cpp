/*
 * Builds HarfBuzz fonts over the bytes that ImGui's atlas already holds, and keeps them under the
 * address of the ImGui font. RegisterAtlasFonts walks the atlas, RegisterHbFont makes one font,
 * and Set takes over its reference, to be released on replacement or with the map.
 */
#include "installer/app/gui/hb_font_map.h"

#include <hb-ot.h>

#include <cstring>

namespace ovra::zenkard {

HbFontMap::~HbFontMap() {
    for (auto& [font, hbFont] : fonts_) hb_font_destroy(hbFont);
}

void HbFontMap::Set(const ImFont* font, hb_font_t* hbFont) {
    auto [entry, inserted] = fonts_.emplace(font, hbFont);
    // emplace leaves an existing entry as it was, so the old font is released before its slot is
    // overwritten.
    if (!inserted) {
        hb_font_destroy(entry->second);
        entry->second = hbFont;
    }
}

hb_font_t* HbFontMap::Find(const ImFont* font) const {
    const auto entry = fonts_.find(font);
    return entry == fonts_.end() ? nullptr : entry->second;
}

HbFontMap& HbFontMapInstance() {
    static HbFontMap map;
    return map;
}

void RegisterHbFont(HbFontMap& map, const void* data, int32_t size, const ImFont* font) {
    hb_blob_t* blob =
        hb_blob_create(static_cast<const char*>(data), static_cast<unsigned int>(size),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hbFont = hb_font_create(face);
    const char* name = font->ConfigData != nullptr ? font->ConfigData->Name : "<unknown>";
    const float factor = std::strstr(name, "Maison") != nullptr ? 0.75f : 1.0f;
    hb_ot_font_set_funcs(hbFont);
    // A 16 pixel "Maison" font gives 16 * 64 * 0.75 = 768, which is 12 pixels in 26.6 units.
    const int scale = static_cast<int>(font->FontSize * 64.0f * factor);
    hb_font_set_scale(hbFont, scale, scale);
    map.Set(font, hbFont);
    // The font holds a reference to the face and the face one to the blob, so only the local
    // references end here.
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

void RegisterAtlasFonts(HbFontMap& map, const ImFontAtlas& atlas) {
    for (const ImFont* font : atlas.Fonts) {
        const ImFontConfig* source = font->ConfigData;
        // A font left out here makes Find return null.
        if (source == nullptr || source->FontData == nullptr) continue;
        RegisterHbFont(map, source->FontData, source->FontDataSize, font);
    }
}

}  // namespace ovra::zenkard
