#include "installer/ui/widgets/icon_glyph.h"

#include <imgui_internal.h>

namespace ovra::zenkard::ui {

namespace {

// A folder outline with its tab, filling most of the box's height.
void DrawFolder(ImDrawList* drawList, ImVec2 min, ImVec2 max, ImU32 colour) {
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    const float h = (max.y - min.y) * 0.8f;
    const float w = ImMin(max.x - min.x, h * 1.3f);
    const float left = centre.x - w * 0.5f;
    const float right = centre.x + w * 0.5f;
    const float top = centre.y - h * 0.5f;
    const float bottom = centre.y + h * 0.5f;
    const float shoulder = top + h * 0.2f;
    drawList->PathLineTo(ImVec2(left, bottom));
    drawList->PathLineTo(ImVec2(left, top));
    drawList->PathLineTo(ImVec2(left + w * 0.4f, top));
    drawList->PathLineTo(ImVec2(left + w * 0.5f, shoulder));
    drawList->PathLineTo(ImVec2(right, shoulder));
    drawList->PathLineTo(ImVec2(right, bottom));
    drawList->PathStroke(colour, ImDrawFlags_Closed, 1.5f);
}

}  // namespace

bool DrawIconSubstitute(ImDrawList* drawList, const char* label, ImVec2 min, ImVec2 max,
                        ImU32 colour) {
    unsigned int codePoint = 0;
    const int length = ImTextCharFromUtf8(&codePoint, label, nullptr);
    if (length <= 0 || label[length] != '\0') return false;
    if (codePoint == kIconFolderOpen) {
        DrawFolder(drawList, min, max, colour);
        return true;
    }
    if (codePoint != kIconMinimise && codePoint != kIconClose) return false;
    if (ImGui::GetFont()->FindGlyphNoFallback(static_cast<ImWchar>(codePoint)) != nullptr) {
        return false;
    }
    // The symbol takes the middle half of the box, as the icon font's glyphs do.
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    const float half = ImMin(max.x - min.x, max.y - min.y) * 0.25f;
    const float thickness = ImMax(1.5f, half * 0.35f);
    if (codePoint == kIconMinimise) {
        drawList->AddLine(ImVec2(centre.x - half, centre.y), ImVec2(centre.x + half, centre.y),
                          colour, thickness);
    } else {
        drawList->AddLine(ImVec2(centre.x - half, centre.y - half),
                          ImVec2(centre.x + half, centre.y + half), colour, thickness);
        drawList->AddLine(ImVec2(centre.x - half, centre.y + half),
                          ImVec2(centre.x + half, centre.y - half), colour, thickness);
    }
    return true;
}

}  // namespace ovra::zenkard::ui
