// Widget text measured and drawn with the shaped text of the current font, so that what a
// widget measures is what it draws.
#pragma once

#include <imgui.h>

#include <cfloat>
#include <functional>
#include <string_view>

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

// Told of each text AddLabelText draws, with the font it is drawn in. Checks that every text
// of the pages has its glyphs in the font atlas use it; main thread, empty by default.
using LabelTextObserver = std::function<void(const ImFont* font, std::string_view text)>;
void SetLabelTextObserver(LabelTextObserver observer);

}  // namespace ovra::zenkard::ui
