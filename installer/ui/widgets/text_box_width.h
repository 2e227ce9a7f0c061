// Fixed text boxes were sized for a narrower face than the one the window draws with: a box
// takes at least the measured (shaped) width of its fixed texts in the font actually used.
//
//   const float width = ui::TextBoxWidth(511, title, {title.c_str()}, 720);
#pragma once

#include <initializer_list>

#include "installer/app/gui/ui_font.h"

namespace ovra::zenkard::ui {

// The box width, widened to the widest line of the texts in `font` (whole pixels), never
// beyond `limit`; a text still wider than the limit is shortened where it is drawn. Needs
// the frame's font table; without it (or the font) the box width stays.
float TextBoxWidth(float boxWidth, const Font& font, std::initializer_list<const char*> texts,
                   float limit);

}  // namespace ovra::zenkard::ui
