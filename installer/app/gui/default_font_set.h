// The fonts of the installer window: the compiled-in faces and every font request.
//
//   ui::FontSet set = DefaultFontSet();
//   context.LoadFonts(set.faces, set.requests);  // set must outlive the atlas's use
#pragma once

#include "installer/app/gui/ui_font.h"

namespace ovra::zenkard {

// Faces: "Maison Neue" 300, 400, 500 (text, Latin and Cyrillic) and "OVRA_ICONS" 400
// (icons at U+E600 to U+EB56); then the 27 requests of the window's widgets.
ui::FontSet DefaultFontSet();

}  // namespace ovra::zenkard
