/*
 * Measures and draws one line of widget text with the same shaping, font and size, so both agree.
 * ShownTextEnd decides where the visible part stops, and an optional process-wide observer hears
 * of each text before it is drawn.
 */
#include "installer/ui/widgets/label_text.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cstring>
#include <utility>

#include "installer/app/gui/shaped_text.h"

namespace ovra::zenkard::ui {

namespace {

LabelTextObserver& Observer() {
    // Built on first use, so it can be set at any point of start-up; setting an empty function
    // switches the reports off.
    static LabelTextObserver observer;
    return observer;
}

}  // namespace

void SetLabelTextObserver(LabelTextObserver observer) { Observer() = std::move(observer); }

const char* ShownTextEnd(const char* text, bool hideAfterHashes) {
    return hideAfterHashes ? ImGui::FindRenderedTextEnd(text) : text + std::strlen(text);
}

ImVec2 CalcLabelSize(const char* text, bool hideAfterHashes) {
    const char* end = ShownTextEnd(text, hideAfterHashes);
    const float size = ImGui::GetFontSize();
    // Nothing to shape, as with "" or a hidden "##id", but the line keeps its height.
    if (text == end) return ImVec2(0.0f, size);
    ImVec2 measured = CalcShapedTextSize(ImGui::GetFont(), size, FLT_MAX, 0.0f, text, end);
    // Widths are whole pixels, as ImGui's own measure gives them.
    measured.x = IM_FLOOR(measured.x + 0.99999f);
    return measured;
}

void AddLabelText(ImDrawList* drawList, ImVec2 pos, ImU32 colour, const char* begin,
                  const char* end, float clipRight) {
    if (Observer()) {
        // The observer gets the full range, even where clipRight cuts the drawing short. Text
        // after "##" is not removed here; a caller that hides it passes the end from ShownTextEnd.
        const char* stop = end != nullptr ? end : begin + std::strlen(begin);
        Observer()(ImGui::GetFont(),
                   std::string_view(begin, static_cast<std::size_t>(stop - begin)));
    }
    RenderShapedText(drawList, ImGui::GetFont(), ImGui::GetFontSize(), pos, colour, begin, end,
                     clipRight);
}

}  // namespace ovra::zenkard::ui
