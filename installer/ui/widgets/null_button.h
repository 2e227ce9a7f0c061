// The invisible hit area every button is built on: an ImGui item of the set's size at its
// position, its behaviour in this frame, and a child that draws the content.
//
//   ui::ButtonBehavior behavior; bool pressed = false;
//   ui::ConfigView options{ui::Label{"##area"}, ui::Size{{40, 20}},
//                          ui::NullButton::ButtonBehaviorOut{&behavior, &pressed}};
//   ui::NullButton::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/layout_item.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::ui {

// True when Enter was released in this frame.
inline bool EnterReleased() { return ImGui::IsKeyReleased(ImGui::GetKeyIndex(ImGuiKey_Enter)); }

struct NullButton {
    // Where the hit area reports the frame's behaviour and whether it was pressed.
    struct ButtonBehaviorOut {
        ButtonBehavior* behavior = nullptr;
        bool* pressed = nullptr;
    };

    // Two layout items. The item's id is the current window's id of the Label. Pressed: the
    // left button released over the item after going down on it (or as ButtonFlags say), or
    // Enter released while the item has keyboard focus; a disabled item is never hovered
    // nor pressed. OnHover runs while hovered, OnClick when the mouse goes down on it.
    // In a window that skips its items nothing is added and nothing is called.
    template <class Config, class Child>
    static void Draw(Config& options, Child&& child) {
        ButtonScope outer(options);
        LayoutItem([&] {
            const char* label = options.template Get<Label>().text;
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            const ImGuiID id = window->GetID(label);
            auto inner = With(Without<Margin, Indent>(options), Name{label});
            ButtonScope scope(inner);
            LayoutItem([&] {
                if (window->SkipItems) return;
                DrawItem(inner, id, window, child);
            });
        });
    }

private:
    template <class Config, class Child>
    static void DrawItem(Config& inner, ImGuiID id, ImGuiWindow* window, Child& child) {
        const ImVec2 pos = ValueOr<Pos>(inner, Pos{}).value;
        const ImVec2 size = ValueOr<Size>(inner, Size{}).value;
        const ImVec2 start = window->DC.CursorStartPos;
        const ImRect rect(ImVec2(start.x + pos.x, start.y + pos.y),
                          ImVec2(start.x + pos.x + size.x, start.y + pos.y + size.y));
        ImGui::ItemSize(size, ImGui::GetStyle().FramePadding.y);
        ImGui::ItemAdd(rect, id);
        if constexpr (kHas<ButtonBehaviorOut, Config>) {
            const ButtonBehaviorOut out = inner.template Get<ButtonBehaviorOut>();
            ImGuiButtonFlags flags = ValueOr<ButtonFlags>(inner, ButtonFlags{}).value;
            if (GImGui->CurrentItemFlags & ImGuiItemFlags_ButtonRepeat) {
                flags |= ImGuiButtonFlags_Repeat;
            }
            bool hovered = false;
            bool held = false;
            bool pressed = false;
            if (!(GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled)) {
                pressed = ImGui::ButtonBehavior(rect, id, &hovered, &held, flags);
                if (ImGui::IsItemFocused() && EnterReleased()) pressed = true;
            }
            *out.pressed = pressed;
            *out.behavior = held      ? ButtonBehavior::Held
                            : hovered ? ButtonBehavior::Hovered
                                      : ButtonBehavior::Idle;
        }
        child();
        if constexpr (kHas<OnHover, Config>) {
            if (ImGui::IsItemHovered()) inner.template Get<OnHover>().action();
        }
        if constexpr (kHas<OnClick, Config>) {
            if (ImGui::IsItemHovered() && ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
                inner.template Get<OnClick>().action();
            }
        }
    }
};

}  // namespace ovra::zenkard::ui
