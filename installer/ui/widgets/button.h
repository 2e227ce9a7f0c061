// The generic button: a hit area at the set's position (or the cursor), a child that draws
// the content once the frame's behaviour is known, OnClick on a press and the hand cursor
// while hovered.
//
//   ui::ConfigView options{ui::Label{"Далее"}, ui::Size{{120, 40}}, ui::OnClick{next}};
//   ui::Button::Draw(options, [] { /* draw the face */ });
#pragma once

#include <imgui.h>

#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/layout_item.h"
#include "installer/ui/widgets/null_button.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::ui {

struct Button {
    // The behaviour and pressed flag go where the set's ButtonBehaviorOut points, or to
    // variables of its own. OnClick must be callable whenever the button can be pressed;
    // a disabled button (ItemState 2) is never pressed nor hovered.
    template <class Config, class Child>
    static void Draw(Config& options, Child&& child) {
        ButtonScope scope(options);
        LayoutItem([&] {
            ButtonBehavior ownBehavior = ButtonBehavior::Idle;
            bool ownPressed = false;
            NullButton::ButtonBehaviorOut out{&ownBehavior, &ownPressed};
            if constexpr (kHas<NullButton::ButtonBehaviorOut, Config>) {
                out = options.template Get<NullButton::ButtonBehaviorOut>();
            }
            const ImVec2 pos = ValueOr<Pos>(options, Pos{ImGui::GetCursorPos()}).value;
            auto area = With(Without<Margin, Indent, OnClick, OnHover>(options), Pos{pos},
                             OnHover{[] {}}, OnClick{[] {}}, out);
            NullButton::Draw(area, child);
            if (*out.pressed) {
                if constexpr (kHas<OnClick, Config>) options.template Get<OnClick>().action();
            }
            if (*out.behavior == ButtonBehavior::Hovered) {
                using Cursor = ButtonStyle::MouseCursorI<ButtonBehavior, 0>;
                ImGui::SetMouseCursor(ValueOr<Cursor>(options, Cursor{}).value);
                if constexpr (kHas<OnHover, Config>) options.template Get<OnHover>().action();
            }
        });
    }
};

}  // namespace ovra::zenkard::ui
