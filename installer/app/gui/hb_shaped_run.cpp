/*
 * Shapes text in one reusable HarfBuzz buffer and reads the glyph positions straight from that
 * buffer's array. The positions therefore last only until the next Shape or the destructor. The
 * accessors all read through Pixels, which holds the bounds check.
 */
#include "installer/app/gui/hb_shaped_run.h"

#include <algorithm>

namespace ovra::zenkard {
namespace {

// An advance of 640 units becomes 10 pixels.
constexpr float kFixedPointUnit = 1.0f / 64.0f;

// Each entry is a tag, a value and a cluster range; this range covers the whole run.
const hb_feature_t kFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 1, 0, 0xFFFFFFFFu},
    {HB_TAG('l', 'i', 'g', 'a'), 0, 0, 0xFFFFFFFFu},
    {HB_TAG('c', 'l', 'i', 'g'), 0, 0, 0xFFFFFFFFu},
    {HB_TAG('c', 'a', 'l', 't'), 0, 0, 0xFFFFFFFFu},
};

}  // namespace

HbShapedRun::HbShapedRun(const HbFontMap& map, const ImFont* font) : HbShapedRun(map.Find(font)) {}

HbShapedRun::HbShapedRun(hb_font_t* font) : font_(font), buffer_(hb_buffer_create()) {}

HbShapedRun::~HbShapedRun() { hb_buffer_destroy(buffer_); }

void HbShapedRun::Shape(const char* first, const char* end) {
    if (font_ == nullptr) return;
    // A reset also clears direction, script and language, so they are set again for each run.
    hb_buffer_reset(buffer_);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer_, HB_SCRIPT_CYRILLIC);
    hb_buffer_set_language(buffer_, hb_language_from_string("ru", -1));
    const int length = static_cast<int>(end - first);
    hb_buffer_add_utf8(buffer_, first, length, 0, length);
    hb_shape(font_, buffer_, kFeatures, sizeof(kFeatures) / sizeof(kFeatures[0]));
    unsigned int count = 0;
    positions_ = hb_buffer_get_glyph_positions(buffer_, &count);
    glyphCount_ = count;
}

void HbShapedRun::Advance(uint32_t n) {
    // Added in 64 bits so that a large n cannot wrap: cursor 2 plus 0xFFFFFFFF would become 1 in
    // 32 bits.
    cursor_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{cursor_} + n, glyphCount_));
}

float HbShapedRun::Pixels(uint32_t i, hb_position_t hb_glyph_position_t::*field) const {
    // An explicit index also reads 0 once the cursor is at the end. Before the first Shape the
    // count is 0, which keeps the null positions_ from being read.
    if (cursor_ >= glyphCount_ || i >= glyphCount_) return 0.0f;
    return static_cast<float>(positions_[i].*field) * kFixedPointUnit;
}

}  // namespace ovra::zenkard
