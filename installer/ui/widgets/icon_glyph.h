// Icons of the window's icon font that the compiled-in icon face lacks, drawn as shapes in
// the glyph's place so that the controls that use them still show a symbol.
#pragma once

#include <imgui.h>

namespace ovra::zenkard::ui {

// Icon code points the window uses.
inline constexpr ImWchar kIconMinimise = 0xEAE5;      // a horizontal bar
inline constexpr ImWchar kIconClose = 0xE66C;         // a cross
inline constexpr ImWchar kIconArrowForward = 0xE740;  // an arrow pointing right
// An open folder. The icon face holds an unrelated symbol at this code point, so the
// folder is always drawn as a shape.
inline constexpr ImWchar kIconFolderOpen = 0xEB41;

// When the label is one of the icons above and the current font has no glyph for it (the
// folder and the reading link's book, U+EB3C: always), draws the icon's shape centred in
// the box from min to max in the colour and returns true. Otherwise draws nothing and
// returns false.
bool DrawIconSubstitute(ImDrawList* drawList, const char* label, ImVec2 min, ImVec2 max,
                        ImU32 colour);

}  // namespace ovra::zenkard::ui
