/*
 * Measures the texts in the given font and widens the box to the widest, up to a limit.
 */
#include "installer/ui/widgets/text_box_width.h"

#include <imgui.h>

#include <algorithm>

#include "installer/ui/widgets/font_scope.h"
#include "installer/ui/widgets/label_text.h"

namespace ovra::zenkard::ui {

float TextBoxWidth(float boxWidth, const Font& font, std::initializer_list<const char*> texts,
                   float limit) {
    const FontScope scope(font);
    if (!scope.Pushed()) return boxWidth;
    float widest = 0.0f;
    for (const char* text : texts) widest = std::max(widest, CalcLabelSize(text, true).x);
    ImGui::PopFont();
    // The outer max keeps a box already wider than the limit: 800 with limit 720 stays 800.
    return std::max(boxWidth, std::min(widest, limit));
}

}  // namespace ovra::zenkard::ui
