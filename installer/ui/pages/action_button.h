// The options the pages' main action buttons share: an orange ring on the backdrop, filled
// half-transparent while hovered or held, a white label in the body font.
//
//   auto options = pages::ActionButtonOptions(ui::Size{{188, 48}}, ui::Label{"Обновить"},
//                                             ui::OnClick{update});
//   ui::RoundedButton::Draw(options, ui::EmptyCallable{});
#pragma once

#include <imgui.h>

#include <utility>

#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::pages {

// The shared options followed by the button's own (size, place, label, state, click).
template <class... Rest>
auto ActionButtonOptions(Rest... rest) {
    using BB = ui::ButtonBehavior;
    using Style = ui::ButtonStyle;
    return ui::ConfigView{Style::BorderColorI<BB, 0>{0xFF4378F4}, Style::ColorI<BB, 0>{0x00000000},
                          Style::ColorI<BB, 1>{0x804378F4},       Style::ColorI<BB, 2>{0x804378F4},
                          Style::TextColorI<BB, 0>{0xFFFFFFFF},   Style::BorderWidth{2.0f},
                          ui::Font{"Maison Neue", 18, 400, 1.0f}, std::move(rest)...};
}

}  // namespace ovra::zenkard::pages
