// Widget text measured and drawn with the shaped text of the current font, so that what a
// widget measures is what it draws.
#pragma once

#include <imgui.h>

#include <cfloat>

namespace ovra::zenkard::ui {

// End of the text that is shown: the text before "##" when hideAfterHashes is set.
const char* ShownTextEnd(const char* text, bool hideAfterHashes);

// Size of one line of text in the current font at its size: shaped width, ImGui's line
// height. Nothing after "##" when hideAfterHashes is set.
ImVec2 CalcLabelSize(const char* text, bool hideAfterHashes);

// Draws [begin, end) in the current font at its size onto the draw list, top-left at pos;
// glyphs that start at or right of clipRight are left out, the one crossing it is whole.
void AddLabelText(ImDrawList* drawList, ImVec2 pos, ImU32 colour, const char* begin,
                  const char* end = nullptr, float clipRight = FLT_MAX);

}  // namespace ovra::zenkard::ui
