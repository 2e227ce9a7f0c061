/*
 * Assembles the window's fonts from font files linked into the program. Each pair of start and end
 * symbols becomes a byte view for a face, and each family and weight is expanded into one request
 * per size. The order of the requests is part of the result, since loaded fonts are found by their
 * position.
 */
#include "installer/app/gui/default_font_set.h"

#include <initializer_list>

extern "C" {
// The arrays have no known length here, so the size comes from the matching end symbol; C linkage
// keeps the names as the linked data spells them.
extern const char ovra_font_inter_light[];
extern const char ovra_font_inter_light_end[];
extern const char ovra_font_inter_regular[];
extern const char ovra_font_inter_regular_end[];
extern const char ovra_font_inter_medium[];
extern const char ovra_font_inter_medium_end[];
extern const char ovra_font_icons[];
extern const char ovra_font_icons_end[];
}

namespace ovra::zenkard {
namespace {

constexpr std::string_view kTextFamily = "Maison Neue";
constexpr std::string_view kIconFamily = "OVRA_ICONS";
// Enlarges text sizes only: size 14 becomes about 18.67 pixels, while icons use scale 1 and keep
// their size.
constexpr float kTextScale = 4.0f / 3.0f;

// The view owns nothing; it stays valid because the linked data lives as long as the program. The
// end symbol itself is not part of it.
std::string_view Bytes(const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

void AddRequests(std::vector<ui::Font>& requests, std::string_view family, uint16_t weight,
                 float scale, std::initializer_list<uint8_t> sizes) {
    for (uint8_t size : sizes) requests.push_back({family, size, weight, scale});
}

}  // namespace

ui::FontSet DefaultFontSet() {
    ui::FontSet set;
    // The text faces are Inter; the icon face is Material Icons.
    set.faces = {
        {kTextFamily, 300, Bytes(ovra_font_inter_light, ovra_font_inter_light_end),
         ui::kTextGlyphRanges, false},
        {kTextFamily, 400, Bytes(ovra_font_inter_regular, ovra_font_inter_regular_end),
         ui::kTextGlyphRanges, false},
        {kTextFamily, 500, Bytes(ovra_font_inter_medium, ovra_font_inter_medium_end),
         ui::kTextGlyphRanges, false},
        {kIconFamily, 400, Bytes(ovra_font_icons, ovra_font_icons_end), ui::kIconGlyphRanges, true},
    };
    // The four calls add 5, 9, 4 and 9 requests, so weight 400 starts at index 5, weight 500 at 14
    // and the icons at 18; inserting a size shifts those after it.
    AddRequests(set.requests, kTextFamily, 300, kTextScale, {14, 18, 20, 28, 32});
    AddRequests(set.requests, kTextFamily, 400, kTextScale, {12, 13, 14, 16, 18, 20, 32, 48, 82});
    AddRequests(set.requests, kTextFamily, 500, kTextScale, {14, 18, 22, 24});
    AddRequests(set.requests, kIconFamily, 400, 1.0f, {12, 14, 16, 18, 20, 24, 37, 40, 48});
    return set;
}

}  // namespace ovra::zenkard
