// Font options of widgets and the compiled-in faces they are loaded from.
//
//   ui::Font title{"Maison Neue", 32, 300, 4.0f / 3.0f};
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "installer/app/gui/glyph_ranges.h"

namespace ovra::zenkard::ui {

// A font option: family (a string literal), nominal size in pixels, weight, and the
// factor the size is multiplied by when the font is rasterised.
struct Font {
    std::string_view family;
    uint8_t size = 0;
    uint16_t weight = 0;
    float scale = 1.0f;
};

// One compiled-in face: the bytes of a TrueType or OpenType file, static for the program.
struct EmbeddedFont {
    std::string_view family;
    uint16_t weight = 0;
    std::string_view data;
    // The characters the atlas takes from the face (glyph_ranges.h; static storage, as the
    // atlas keeps the pointer).
    const ImWchar* glyphRanges = kTextGlyphRanges;
    bool pixelSnap = false;
};

// The faces and the font requests the installer loads.
struct FontSet {
    std::vector<EmbeddedFont> faces;
    std::vector<Font> requests;
};

// A request as it was made and the atlas font made for it.
struct LoadedFont {
    Font font;
    ImFont* imFont = nullptr;
};

}  // namespace ovra::zenkard::ui
