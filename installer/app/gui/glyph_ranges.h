// The characters the window's font atlas holds, as ImGui glyph ranges (pairs of a first and a
// last code point, ended by 0): the atlas is built with them, and every text a page shows
// stays within them. A character outside is drawn as ImGui's fallback glyph, "?".
//
//   ui::InGlyphRanges(ui::kTextGlyphRanges, U'Ж');  // true
#pragma once

#include <imgui.h>

namespace ovra::zenkard::ui {

// The text faces: Basic Latin and Latin-1 Supplement, Cyrillic with its Supplement and
// Extended-A and -B blocks.
inline constexpr ImWchar kTextGlyphRanges[] = {
    0x0020, 0x00FF, 0x0400, 0x052F, 0x2DE0, 0x2DFF, 0xA640, 0xA69F, 0,
};

// The icon face: the private-use code points its icons stand at.
inline constexpr ImWchar kIconGlyphRanges[] = {0xE600, 0xEB56, 0};

// Whether the code point lies in one of the ranges.
constexpr bool InGlyphRanges(const ImWchar* ranges, char32_t codePoint) {
    for (; ranges[0] != 0; ranges += 2) {
        if (codePoint >= ranges[0] && codePoint <= ranges[1]) return true;
    }
    return false;
}

}  // namespace ovra::zenkard::ui
