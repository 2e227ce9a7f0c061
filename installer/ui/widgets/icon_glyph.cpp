#include "installer/ui/widgets/icon_glyph.h"

#include <imgui_internal.h>

#include <initializer_list>

namespace ovra::zenkard::ui {

namespace {

// The reading link's book; the icon face holds an unrelated symbol at this code point.
constexpr ImWchar kIconBook = 0xEB3C;
constexpr float kStroke = 1.5f;

// The box of an icon w x h (h a share of the box's height, w = aspect x h at most the box's
// width) centred in the box: left, top, right, bottom.
ImVec4 IconBox(ImVec2 min, ImVec2 max, float heightShare, float aspect) {
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    const float h = (max.y - min.y) * heightShare;
    const float w = ImMin(max.x - min.x, h * aspect);
    return ImVec4(centre.x - w * 0.5f, centre.y - h * 0.5f, centre.x + w * 0.5f,
                  centre.y + h * 0.5f);
}

// An open folder: the back with its tab, and the front flap tilted open before it.
void DrawFolder(ImDrawList* drawList, ImVec2 min, ImVec2 max, ImU32 colour) {
    const ImVec4 b = IconBox(min, max, 0.8f, 1.3f);
    const float w = b.z - b.x;
    const float h = b.w - b.y;
    const float shoulder = b.y + h * 0.2f;
    const float flapTop = b.y + h * 0.45f;
    drawList->PathLineTo(ImVec2(b.x, b.w));
    drawList->PathLineTo(ImVec2(b.x, b.y));
    drawList->PathLineTo(ImVec2(b.x + w * 0.35f, b.y));
    drawList->PathLineTo(ImVec2(b.x + w * 0.45f, shoulder));
    drawList->PathLineTo(ImVec2(b.z - w * 0.1f, shoulder));
    drawList->PathLineTo(ImVec2(b.z - w * 0.1f, flapTop));
    drawList->PathStroke(colour, 0, kStroke);
    drawList->PathLineTo(ImVec2(b.x, b.w));
    drawList->PathLineTo(ImVec2(b.x + w * 0.2f, flapTop));
    drawList->PathLineTo(ImVec2(b.z, flapTop));
    drawList->PathLineTo(ImVec2(b.z - w * 0.2f, b.w));
    drawList->PathStroke(colour, ImDrawFlags_Closed, kStroke);
}

// An open book: two pages meeting at the spine, their outer edges a little higher.
void DrawBook(ImDrawList* drawList, ImVec2 min, ImVec2 max, ImU32 colour) {
    const ImVec4 b = IconBox(min, max, 0.7f, 1.4f);
    const float h = b.w - b.y;
    const float spine = (b.x + b.z) * 0.5f;
    const float sag = h * 0.12f;
    for (const float edge : {b.x, b.z}) {
        drawList->PathLineTo(ImVec2(spine, b.y + sag));
        drawList->PathLineTo(ImVec2(edge, b.y));
        drawList->PathLineTo(ImVec2(edge, b.w - sag));
        drawList->PathLineTo(ImVec2(spine, b.w));
        drawList->PathStroke(colour, ImDrawFlags_Closed, kStroke);
    }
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
    if (codePoint == kIconBook) {
        DrawBook(drawList, min, max, colour);
        return true;
    }
    if (codePoint != kIconMinimise && codePoint != kIconClose && codePoint != kIconArrowForward) {
        return false;
    }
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
    } else if (codePoint == kIconArrowForward) {
        const ImVec2 tip(centre.x + half, centre.y);
        drawList->AddLine(ImVec2(centre.x - half, centre.y), tip, colour, thickness);
        const float head = half * 0.7f;
        drawList->AddLine(ImVec2(tip.x - head, tip.y - head), tip, colour, thickness);
        drawList->AddLine(ImVec2(tip.x - head, tip.y + head), tip, colour, thickness);
    } else {
        drawList->AddLine(ImVec2(centre.x - half, centre.y - half),
                          ImVec2(centre.x + half, centre.y + half), colour, thickness);
        drawList->AddLine(ImVec2(centre.x - half, centre.y + half),
                          ImVec2(centre.x + half, centre.y - half), colour, thickness);
    }
    return true;
}

}  // namespace ovra::zenkard::ui
