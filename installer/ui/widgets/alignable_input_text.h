// The window's path field: ui::InputText in a fixed child window that scrolls the text
// itself to keep the caret in view.
//
//   ui::ConfigView options{ui::Name{"PathInput"}, ui::Size{{400, 24}}, ui::Pos{{0, 40}},
//                          ui::Font{"Maison Neue", 14, 400, 4.0f / 3}, ui::Color<0>{white},
//                          ui::Color<7>{slate}, ui::InputText::Buffer{sizeof path, path},
//                          ui::OnEnterPressed{check}, ui::OnDeactivated{store}};
//   xqui::AlignableInputText::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/input_text.h"
#include "installer/ui/widgets/layout_item.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::xqui {

struct AlignableInputText {
    // Where the text stands in the field's window while it fits, 0 to 1 per axis;
    // default (0, 0), the top-left corner.
    struct TextAlign {
        ImVec2 value;
    };

    // The field in a child window of Size at Pos. While the field is edited the text
    // scrolls so that the caret stays within the window; otherwise it starts at its origin.
    template <class Config, class Child>
    static void Draw(Config& options, Child&& child);

private:
    static constexpr ImGuiWindowFlags kRegionFlags = 0x80001C;
    static constexpr ImGuiItemFlags kAreaFlags = 0x119;

    // Width of the edited text up to the caret, when the field with that id is edited.
    static float CaretOffset(ImGuiID id);
    // The area left of the text: a click there starts editing with the caret at the start.
    static void DrawLeftArea(ImVec2 at, ImVec2 size, ImGuiID inputId);
};

template <class Config, class Child>
void AlignableInputText::Draw(Config& options, Child&& child) {
    using namespace ui;
    ButtonScope scope(options);
    LayoutItem([&] {
        const std::string name(options.template Get<Name>().text);
        const ImVec2 size = ValueOr<Size>(options, Size{}).value;
        const InputText::Buffer buffer = options.template Get<InputText::Buffer>();
        const ImVec2 align = ValueOr<TextAlign>(options, TextAlign{}).value;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ValueOr<Color<7>>(options, Color<7>{}).value);
        ChildRegion(name.c_str(), size, kRegionFlags, [&] {
            const float h = ImGui::GetTextLineHeight();
            const ImVec2 text = ImGui::CalcTextSize(buffer.data, nullptr, false);
            const ImVec2 c = ImGui::GetCursorPos();
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            float x = ImMax(c.x + (avail.x - text.x) * align.x, 0.0f);
            const float y = c.y + (avail.y - text.y) * align.y;
            const ImGuiID inputId = ImGui::GetCurrentWindow()->GetID("##internal_input");
            const float caret = x + CaretOffset(inputId);
            if (size.x <= caret) x -= caret - size.x;
            auto field =
                With(Without<Pos, Size, Name, TextAlign>(options), Name{"##internal_input"},
                     Pos{ImVec2(x, y)}, Size{ImVec2(100000000.0f, h)});
            InputText::Draw(field, EmptyCallable{});
            DrawLeftArea(ImVec2(0, y), ImVec2(x, h), inputId);
            const ImVec2 cursor = ImGui::GetCursorPos();
            ImGui::SetCursorPos(ImVec2(0, 0));
            LayoutItem(child);
            ImGui::SetCursorPos(cursor);
        });
        ImGui::PopStyleColor();
    });
}

}  // namespace ovra::zenkard::xqui
