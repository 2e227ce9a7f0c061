#include "installer/ui/widgets/text_label.h"

#include <imgui_internal.h>

#include <utility>

#include "installer/ui/widgets/icon_glyph.h"

namespace ovra::zenkard::ui {

namespace {

TextLabel::ShortenedObserver& Observer() {
    static TextLabel::ShortenedObserver observer;
    return observer;
}

}  // namespace

void TextLabel::SetShortenedObserver(ShortenedObserver observer) {
    Observer() = std::move(observer);
}

void TextLabel::NoteShortened(const char* text, float width, float space) {
    if (Observer()) Observer()(text, width, space);
}

void TextLabel::RenderLabel(ImVec2 offset, ImVec2 clipBox, ImU32 colour, const char* text,
                            float /*wrapWidth*/, bool fits, float spacing, const char* suffix) {
    const ImVec2 start = ImGui::GetCurrentWindow()->DC.CursorStartPos;
    const ImVec2 p(start.x + offset.x, start.y + offset.y);
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // A lone icon that the font lacks is drawn as its shape, in the font's square at the
    // label's place, as a button draws it.
    const float square = ImGui::GetFontSize();
    if (DrawIconSubstitute(drawList, text, p, ImVec2(p.x + square, p.y + square), colour)) return;
    // The glyph that crosses the box's edge is drawn whole: a glyph cut in half reads as
    // another letter.
    AddLabelText(drawList, p, colour, text, ShownTextEnd(text, true), p.x + clipBox.x);
    if (!fits) AddLabelText(drawList, ImVec2(p.x + clipBox.x + spacing, p.y), colour, suffix);
}

}  // namespace ovra::zenkard::ui
