// The colour a button draws in this frame, chosen from a colour family (ColorI, TextColorI
// or BorderColorI) by its item state and its behaviour.
#pragma once

#include <optional>

#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::ui {

namespace detail {

template <template <class, int> class F, class E, int V, class Config>
std::optional<ImU32> Member(const Config& config) {
    if constexpr (kHas<F<E, V>, Config>) {
        return config.template Get<F<E, V>>().value;
    } else {
        return std::nullopt;
    }
}

template <template <class, int> class F, class Config>
std::optional<ImU32> ForBehavior(const Config& config, ButtonBehavior behavior) {
    switch (behavior) {
        case ButtonBehavior::Hovered:
            if (auto c = Member<F, ButtonBehavior, 1>(config)) return c;
            break;
        case ButtonBehavior::Held:
            if (auto c = Member<F, ButtonBehavior, 2>(config)) return c;
            break;
        case ButtonBehavior::Idle:
            break;
    }
    return Member<F, ButtonBehavior, 0>(config);
}

}  // namespace detail

// Disabled: the item-state-2 member, else behaviour 0. Marked and idle: the item-state-1
// member when there is one. Otherwise the member for the behaviour, else behaviour 0.
// Item-state members are used only when the set has an ItemState. Empty when the family
// has none of the members asked for.
template <template <class, int> class F, class Config>
std::optional<ImU32> ChooseColor(const Config& config, ButtonBehavior behavior) {
    if constexpr (kHas<ItemState, Config>) {
        const ItemState state = config.template Get<ItemState>();
        if (state == ItemState::Disabled) {
            if (auto c = detail::Member<F, ItemState, 2>(config)) return c;
            return detail::Member<F, ButtonBehavior, 0>(config);
        }
        if (state == ItemState::Marked && behavior == ButtonBehavior::Idle) {
            if (auto c = detail::Member<F, ItemState, 1>(config)) return c;
        }
    }
    return detail::ForBehavior<F>(config, behavior);
}

}  // namespace ovra::zenkard::ui
