// The radio button: a ring, a dot in it when selected, the label to its right; the whole
// area reacts like a button.
//
//   ui::ConfigView options{ui::Label{"Полная версия##full"},
//                          ui::RadioButton::Option{current, 1, nullptr},
//                          ui::RadioButton::BorderColor{0xFFFFFFFF},
//                          ui::RadioButton::Padding{{8, 0}}, ui::OnClick{choose}};
//   ui::RadioButton::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>

#include "installer/ui/widgets/button.h"
#include "installer/ui/widgets/label_text.h"

namespace ovra::zenkard::ui {

struct RadioButton {
    // Selected when value equals current; a click writes value to target when there is one.
    struct Option {
        int32_t current = 0;
        int32_t value = 0;
        int32_t* target = nullptr;
    };
    // Colour of the ring and the dot, drawn without ImGui's alpha.
    struct BorderColor {
        ImU32 value = 0;
    };
    // x: gap between the ring's box and the label; y: the label's move down, added to the
    // height too.
    struct Padding {
        ImVec2 value;
    };

    static constexpr float kBoxWidth = 18.0f;
    static constexpr float kRingRadius = 9.0f;
    // The ring radius less max(floor(0.2 * ring radius), 4).
    static constexpr float kDotRadius = 5.0f;

    // At the cursor, one layout item. OnClick runs after the drawing on the frame of a click
    // (mouse or Enter); the drawing shows the selection as it was before the click.
    template <class Config, class Child>
    static void Draw(Config& options, Child&&) {
        LayoutItem([&] {
            const Option option = options.template Get<Option>();
            const bool selected = option.value == option.current;
            const float boxHeight = ImGui::GetFrameHeight() + 2.0f;
            const char* label = options.template Get<Label>().text;
            const ImVec2 text = CalcLabelSize(label, true);
            const ImVec2 padding = ValueOr<Padding>(options, Padding{}).value;
            const ImVec2 size(text.x + kBoxWidth + padding.x, ImMax(boxHeight, text.y) + padding.y);
            const ImVec2 pos = ImGui::GetCursorPos();
            const ImU32 ring = ValueOr<BorderColor>(options, BorderColor{}).value;
            ButtonBehavior behavior = ButtonBehavior::Idle;
            bool clicked = false;
            auto inner = With(options, Pos{pos}, Size{size},
                              NullButton::ButtonBehaviorOut{&behavior, &clicked});
            Button::Draw(inner, [&] {
                const ImVec2 start = ImGui::GetCurrentWindow()->DC.CursorStartPos;
                const ImVec2 p(start.x + pos.x, start.y + pos.y);
                const ImVec2 centre(std::floor(p.x + kBoxWidth * 0.5f),
                                    std::floor(p.y + boxHeight * 0.5f));
                ImDrawList* drawList = ImGui::GetWindowDrawList();
                drawList->AddCircle(centre, kRingRadius, ring, 16, 1.0f);
                if (selected) drawList->AddCircleFilled(centre, kDotRadius, ring, 16);
                AddLabelText(drawList, ImVec2(p.x + kBoxWidth + padding.x, p.y + padding.y),
                             ImGui::GetColorU32(ImGuiCol_Text), label, ShownTextEnd(label, true));
                if (clicked && option.target != nullptr) *option.target = option.value;
            });
        });
    }
};

}  // namespace ovra::zenkard::ui
