// One-line text fields over a caller-owned buffer: ui::InputText, ImGui's field with
// callbacks for Enter and for the end of editing, and xqui::AlignableInputText, the field in
// a fixed child window that scrolls its text itself to keep the caret in view.
//
//   ui::ConfigView options{ui::Name{"PathInput"}, ui::Size{{400, 24}}, ui::Pos{{0, 40}},
//                          ui::Font{"Maison Neue", 14, 400, 4.0f / 3}, ui::Color<0>{white},
//                          ui::Color<7>{slate}, ui::InputText::Buffer{sizeof path, path},
//                          ui::OnEnterPressed{check}, ui::OnDeactivated{store}};
//   xqui::AlignableInputText::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <functional>
#include <string>

#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/layout_item.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::ui {

// Called after the field when Enter was pressed in it in this frame.
struct OnEnterPressed {
    std::function<void()> action;
};

// Called after the field when it stopped being edited in this frame (Enter, Escape, a click
// elsewhere, focus moving away).
struct OnDeactivated {
    std::function<void()> action;
};

struct InputText {
    // The text, NUL-terminated UTF-8, edited in place; the capacity counts the NUL.
    struct Buffer {
        size_t capacity = 0;
        char* data = nullptr;
    };

    // ImGui's field with the id Name and the size Size at Pos (the cursor comes back after
    // it). Both callbacks must be set. Escape puts back the text the field had when editing
    // began; input beyond the capacity is refused.
    template <class Config, class Child>
    static void Draw(Config& options, Child&& child) {
        ButtonScope scope(options);
        LayoutItem([&] {
            const std::string name(options.template Get<Name>().text);
            const Buffer buffer = options.template Get<Buffer>();
            const ImVec2 size = ValueOr<Size>(options, Size{}).value;
            // The text sits at the frame's edge.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.001f, 0.001f));
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.001f, 0.001f));
            bool enter = false;
            LayoutItem([&] {
                enter = ImGui::InputTextEx(name.c_str(), nullptr, buffer.data,
                                           static_cast<int>(buffer.capacity), size,
                                           ImGuiInputTextFlags_EnterReturnsTrue);
            });
            ImGui::PopStyleVar(2);
            // The field's own deactivation: edited up to the last frame, not any more.
            const ImGuiID id = ImGui::GetCurrentWindow()->GetID(name.c_str());
            const bool deactivated = GImGui->ActiveIdPreviousFrame == id && GImGui->ActiveId != id;
            const ImVec2 cursor = ImGui::GetCursorPos();
            ImGui::SetCursorPos(ImVec2(cursor.x - size.x, cursor.y - size.y));
            LayoutItem(child);
            ImGui::SetCursorPos(cursor);
            if (enter) options.template Get<OnEnterPressed>().action();
            if (deactivated) options.template Get<OnDeactivated>().action();
        });
    }
};

}  // namespace ovra::zenkard::ui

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
