// The names the pages draw with: an item frame around a body, the scope of a block's options
// and the one-line label whose too-wide text is clipped and followed by "...".
//
//   ui::OptionScope block(options);           // Pos, Font, Color<0>, ItemSpacing, ...
//   ui::DrawHooked([&] { ui::HookedItem::Draw(label); });
#pragma once

#include <utility>

#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/layout_item.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard::ui {

// One layout item: the hooks run around the body's group and the depth counts it.
template <class Body>
void DrawHooked(Body&& body) {
    LayoutItem(std::forward<Body>(body));
}

// Applies the set's options in order while it lives; undone in reverse order.
template <class Config>
using OptionScope = ButtonScope<Config>;

// The one-line label; its options are a Label and a Color<0>, optionally Pos, Font, Name
// and further colours.
using HookedItem = TextLabel;

}  // namespace ovra::zenkard::ui
