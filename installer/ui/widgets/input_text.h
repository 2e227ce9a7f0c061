// ImGui's one-line text field over a caller-owned buffer, with callbacks for Enter and for
// the end of editing. The window draws it inside xqui::AlignableInputText.
//
//   ui::ConfigView options{ui::Name{"##field"}, ui::Size{{400, 24}}, ui::Pos{{0, 0}},
//                          ui::InputText::Buffer{sizeof text, text},
//                          ui::OnEnterPressed{check}, ui::OnDeactivated{store}};
//   ui::InputText::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <functional>
#include <string>

#include "installer/ui/widgets/button_scope.h"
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
