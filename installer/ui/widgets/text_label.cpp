#include "installer/ui/widgets/text_label.h"

#include <imgui_internal.h>

namespace ovra::zenkard::ui {

void TextLabel::RenderLabel(ImVec2 offset, ImVec2 clipBox, ImU32 colour, const char* text,
                            float /*wrapWidth*/, bool fits, float spacing, const char* suffix) {
    const ImVec2 start = ImGui::GetCurrentWindow()->DC.CursorStartPos;
    const ImVec2 p(start.x + offset.x, start.y + offset.y);
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->PushClipRect(p, ImVec2(p.x + clipBox.x, p.y + clipBox.y), true);
    AddLabelText(drawList, p, colour, text, ShownTextEnd(text, true));
    drawList->PopClipRect();
    if (!fits) AddLabelText(drawList, ImVec2(p.x + clipBox.x + spacing, p.y), colour, suffix);
}

}  // namespace ovra::zenkard::ui
