// One run of UTF-8 text shaped by HarfBuzz, read glyph by glyph through a cursor.
//
//   HbShapedRun run(HbFontMapInstance(), font);
//   run.Shape(text, textEnd);
//   width += run.XAdvance() * scale;  run.Advance(1);
#pragma once

#include <hb.h>
#include <imgui.h>

#include <cstdint>

#include "installer/app/gui/hb_font_map.h"

namespace ovra::zenkard {

// Shaping is fixed for all UI text: left to right, Cyrillic, Russian, kerning on,
// ligatures off (so each character keeps a glyph of its own).
class HbShapedRun {
public:
    // Without an entry for the font the run has no font and stays empty.
    HbShapedRun(const HbFontMap& map, const ImFont* font);
    // The font is borrowed.
    explicit HbShapedRun(hb_font_t* font);
    ~HbShapedRun();
    HbShapedRun(const HbShapedRun&) = delete;
    HbShapedRun& operator=(const HbShapedRun&) = delete;

    // Shapes [first, end) as one run; nothing without a font. The cursor is kept.
    void Shape(const char* first, const char* end);
    // Moves the cursor by n glyphs, at most to the glyph count.
    void Advance(uint32_t n);
    uint32_t GlyphCount() const { return glyphCount_; }
    uint32_t Cursor() const { return cursor_; }

    // Pixels of a font of FontSize pixels, for the glyph at the cursor (or glyph i);
    // 0 once the cursor has passed the last glyph.
    float XAdvance() const { return XAdvance(cursor_); }
    float YAdvance() const { return YAdvance(cursor_); }
    float XOffset() const { return XOffset(cursor_); }
    float YOffset() const { return YOffset(cursor_); }
    float XAdvance(uint32_t i) const { return Pixels(i, &hb_glyph_position_t::x_advance); }
    float YAdvance(uint32_t i) const { return Pixels(i, &hb_glyph_position_t::y_advance); }
    float XOffset(uint32_t i) const { return Pixels(i, &hb_glyph_position_t::x_offset); }
    float YOffset(uint32_t i) const { return Pixels(i, &hb_glyph_position_t::y_offset); }

private:
    float Pixels(uint32_t i, hb_position_t hb_glyph_position_t::*field) const;

    uint32_t cursor_ = 0;
    uint32_t glyphCount_ = 0;
    hb_font_t* font_;
    hb_buffer_t* buffer_;
    const hb_glyph_position_t* positions_ = nullptr;
};

}  // namespace ovra::zenkard
