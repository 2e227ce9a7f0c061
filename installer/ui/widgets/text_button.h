// A clickable text or icon glyph without a fill: the window's minimise and close controls,
// links (underlined) and icon buttons.
//
//   ui::ConfigView options{ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 0>{0xFFB6AA9E},
//                          ui::Font{"OVRA_ICONS", 24, 400, 1.0f}, ui::Size{{24, 24}},
//                          ui::Align{{1, 0.5f}}, ui::Label{"\xEE\x99\xAC"},
//                          ui::ItemState::Normal, ui::OnClick{close}};
//   ui::TextButton::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include "installer/ui/widgets/button.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/icon_glyph.h"
#include "installer/ui/widgets/label_text.h"
#include "installer/ui/widgets/style_color.h"

namespace ovra::zenkard::ui {

// Offset of the underline's left end from the button's bottom-left corner.
struct UnderlineOffset {
    ImVec2 value;
};

namespace detail {

// A size component at most FLT_EPSILON in magnitude takes the measured extent.
inline ImVec2 SizeOrMeasured(ImVec2 size, ImVec2 measured) {
    return ImVec2(std::fabs(size.x) <= FLT_EPSILON ? measured.x : size.x,
                  std::fabs(size.y) <= FLT_EPSILON ? measured.y : size.y);
}

// cursor * (1 - align) + (avail - size) * align, per axis.
inline ImVec2 AlignedPosition(ImVec2 align, ImVec2 size) {
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    return ImVec2(cursor.x * (1.0f - align.x) + (avail.x - size.x) * align.x,
                  cursor.y * (1.0f - align.y) + (avail.y - size.y) * align.y);
}

}  // namespace detail

struct TextButton {
    // Underlines the text when set.
    struct SetUnderscore {
        bool value = false;
    };

    // The text centred in a child region of the button's size (by default the text's own
    // size) at Pos, or placed by Align at the cursor; the whole region is the hit area. The
    // text colour follows the item state and behaviour and is drawn as given.
    template <class Config, class Child>
    static void Draw(Config& options, Child&&) {
        ButtonScope scope(options);
        LayoutItem([&] {
            const char* label = options.template Get<Label>().text;
            const ImVec2 text = CalcLabelSize(label, true);
            const ImVec2 size = detail::SizeOrMeasured(ValueOr<Size>(options, Size{}).value, text);
            const ImVec2 position =
                kHas<Pos, Config>
                    ? ValueOr<Pos>(options, Pos{}).value
                    : detail::AlignedPosition(ValueOr<Align>(options, Align{}).value, size);
            const ImVec2 remembered = ImGui::GetCursorPos();
            ImGui::SetCursorPos(position);
            ChildRegion(label, size, kChildFlags, [&] { DrawContent(options, label, size, text); });
            ImGui::SetCursorPos(remembered);
        });
    }

private:
    static constexpr ImGuiWindowFlags kChildFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
        ImGuiWindowFlags_NoCollapse;

    template <class Config>
    static void DrawContent(Config& options, const char* label, ImVec2 size, ImVec2 text) {
        ButtonBehavior behavior = ButtonBehavior::Idle;
        bool pressed = false;
        auto inner =
            With(Without<Pos, Align, Margin, Indent, Size, SetUnderscore, UnderlineOffset>(options),
                 Pos{ImVec2(0, 0)}, Size{size}, NullButton::ButtonBehaviorOut{&behavior, &pressed});
        Button::Draw(inner, [&] {
            const ImU32 colour = ChooseColor<ButtonStyle::TextColorI>(options, behavior)
                                     .value_or(ImGui::GetColorU32(ImGuiCol_Text));
            const ImVec2 start = ImGui::GetCurrentWindow()->DC.CursorStartPos;
            ImDrawList* drawList = ImGui::GetWindowDrawList();
            drawList->PushClipRectFullScreen();
            const ImVec2 end(start.x + size.x, start.y + size.y);
            if (!DrawIconSubstitute(drawList, label, start, end, colour)) {
                AddLabelText(
                    drawList,
                    ImVec2(start.x + (size.x - text.x) * 0.5f, start.y + (size.y - text.y) * 0.5f),
                    colour, label, ShownTextEnd(label, true));
            }
            if (ValueOr<SetUnderscore>(options, SetUnderscore{}).value) {
                DrawUnderline(drawList, size,
                              ValueOr<UnderlineOffset>(options, UnderlineOffset{}).value, colour);
            }
            drawList->PopClipRect();
        });
    }

    // A line along the button's bottom edge; not an item, it takes no layout space.
    static void DrawUnderline(ImDrawList* drawList, ImVec2 size, ImVec2 offset, ImU32 colour) {
        const ImVec2 remembered = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(0, size.y));
        LayoutItem([&] {
            const ImVec2 cursor = ImGui::GetCurrentWindow()->DC.CursorPos;
            const ImVec2 from(std::trunc(cursor.x + offset.x), std::trunc(cursor.y + offset.y));
            const ImVec2 to(std::trunc(cursor.x + offset.x + size.x),
                            std::trunc(cursor.y + offset.y));
            drawList->AddLine(from, to, colour, 1.0f);
        });
        ImGui::SetCursorPos(remembered);
    }
};

}  // namespace ovra::zenkard::ui
