// The pill-shaped button of the window's main actions: a fill by behaviour, a border inside
// the fill and a centred label.
//
//   ui::ConfigView options{ui::ButtonStyle::ColorI<ui::ButtonBehavior, 0>{0xFF4378F4},
//                          ui::ButtonStyle::BorderWidth{2}, ui::Label{"Установить"},
//                          ui::Size{{188, 48}}, ui::OnClick{install}};
//   ui::RoundedButton::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "installer/ui/widgets/button.h"
#include "installer/ui/widgets/label_text.h"
#include "installer/ui/widgets/style_color.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard::ui {

struct RoundedButton {
    // At Pos, else placed by Align in the space left (at the cursor without either). The
    // colours are chosen by behaviour and item state and drawn unchanged; the child is
    // drawn after the label on every frame the pill is drawn.
    template <class Config, class Child>
    static void Draw(Config& options, Child&& child) {
        ButtonScope scope(options);
        LayoutItem([&] {
            const ImVec2 size = ValueOr<Size>(options, Size{}).value;
            const ImVec2 pos =
                kHas<Pos, Config>
                    ? ValueOr<Pos>(options, Pos{}).value
                    : detail::AlignedPosition(ValueOr<Align>(options, Align{}).value, size);
            ButtonBehavior behavior = ButtonBehavior::Idle;
            bool pressed = false;
            auto inner = With(Without<Margin, Indent, Align>(options), Size{size}, Pos{pos},
                              NullButton::ButtonBehaviorOut{&behavior, &pressed});
            Button::Draw(inner, [&] {
                DrawPill(options, behavior, pos, size);
                child();
            });
        });
    }

private:
    template <class Config>
    static void DrawPill(const Config& options, ButtonBehavior behavior, ImVec2 pos, ImVec2 size) {
        const ImVec2 windowPos = ImGui::GetWindowPos();
        const ImVec2 start = ImGui::GetCursorStartPos();
        const ImVec2 p(windowPos.x + start.x + pos.x, windowPos.y + start.y + pos.y);
        const ImVec2 q(p.x + size.x, p.y + size.y);
        const float radius = size.y * 0.5f;
        const float border = ValueOr<ButtonStyle::BorderWidth>(options, {}).value;
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        // The pill is not cut by the region it stands in.
        drawList->PushClipRectFullScreen();
        if (auto fill = ChooseColor<ButtonStyle::ColorI>(options, behavior)) {
            drawList->PathRect(p, q, radius);
            drawList->PathFillConvex(*fill);
        }
        if (auto colour = ChooseColor<ButtonStyle::BorderColorI>(options, behavior);
            colour && border > 0.0f) {
            // The stroke lies wholly inside the filled shape.
            const float half = border * 0.5f;
            drawList->PathRect(ImVec2(p.x + half, p.y + half), ImVec2(q.x - half, q.y - half),
                               radius);
            drawList->PathStroke(*colour, ImDrawFlags_Closed, border);
        }
        const char* label = options.template Get<Label>().text;
        const ImVec2 text = CalcLabelSize(label, true);
        const ImU32 textColour = ChooseColor<ButtonStyle::TextColorI>(options, behavior)
                                     .value_or(ImGui::GetColorU32(ImGuiCol_Text));
        AddLabelText(drawList,
                     ImVec2(p.x + (size.x - text.x) * 0.5f, p.y + (size.y - text.y) * 0.5f),
                     textColour, label, ShownTextEnd(label, true));
        drawList->PopClipRect();
    }
};

}  // namespace ovra::zenkard::ui
