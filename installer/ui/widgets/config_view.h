// An option set: one value of each option type, in the caller's order, found by type at
// compile time.
//
//   ui::ConfigView options{ui::Label{"OK"}, ui::Size{{120, 40}}};
//   ImVec2 size = ui::ValueOr<ui::Size>(options, ui::Size{}).value;
//   auto inner = ui::With(ui::Without<ui::Size>(std::move(options)), ui::Pos{{0, 0}});
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

namespace ovra::zenkard::ui {

template <class T, class... Ts>
inline constexpr bool kIsOneOf = (std::is_same_v<T, Ts> || ...);

template <class... Options>
class ConfigView {
public:
    ConfigView() = default;
    explicit ConfigView(Options... options) : options_(std::move(options)...) {}
    explicit ConfigView(std::tuple<Options...>&& options) : options_(std::move(options)) {}

    template <class T>
    static constexpr bool Has() {
        return kIsOneOf<T, Options...>;
    }
    template <class T>
    T& Get() {
        return std::get<T>(options_);
    }
    template <class T>
    const T& Get() const {
        return std::get<T>(options_);
    }
    std::tuple<Options...>& Items() { return options_; }
    const std::tuple<Options...>& Items() const { return options_; }

private:
    std::tuple<Options...> options_;
};

template <class... Options>
ConfigView(Options...) -> ConfigView<Options...>;

template <class T, class Config>
inline constexpr bool kHas = std::decay_t<Config>::template Has<T>();

// The option of type T, or the fallback when the set has none.
template <class T, class Config>
T ValueOr(const Config& config, T fallback) {
    if constexpr (kHas<T, Config>) {
        return config.template Get<T>();
    } else {
        return fallback;
    }
}

namespace detail {

template <class... Ts>
ConfigView<Ts...> ViewOf(std::tuple<Ts...>&& items) {
    return ConfigView<Ts...>(std::move(items));
}

template <class O, class... New>
O Pick(O& old, std::tuple<New...>& replacements) {
    if constexpr (kIsOneOf<O, New...>) {
        return std::move(std::get<O>(replacements));
    } else {
        return std::move(old);
    }
}

template <class N, class... Old, class... New>
auto AppendIfAbsent(std::tuple<New...>& additions) {
    if constexpr (kIsOneOf<N, Old...>) {
        return std::tuple<>();
    } else {
        return std::tuple<N>(std::move(std::get<N>(additions)));
    }
}

template <class... Removed, class O>
auto KeepUnlessRemoved(O& option) {
    if constexpr (kIsOneOf<O, Removed...>) {
        return std::tuple<>();
    } else {
        return std::tuple<O>(std::move(option));
    }
}

}  // namespace detail

// The set with each given option replacing the one of its type in place, or appended at the
// end when the set has none. Pass the set with std::move to move its callbacks.
template <class... Old, class... New>
auto With(ConfigView<Old...> config, New... options) {
    std::tuple<New...> additions(std::move(options)...);
    auto kept = std::apply(
        [&](auto&... old) { return std::tuple<Old...>(detail::Pick(old, additions)...); },
        config.Items());
    auto appended = std::tuple_cat(detail::AppendIfAbsent<New, Old...>(additions)...);
    return detail::ViewOf(std::tuple_cat(std::move(kept), std::move(appended)));
}

// The set without options of the given types; the rest keep their order.
template <class... Removed, class... Old>
auto Without(ConfigView<Old...> config) {
    return detail::ViewOf(std::apply(
        [](auto&... old) { return std::tuple_cat(detail::KeepUnlessRemoved<Removed...>(old)...); },
        config.Items()));
}

}  // namespace ovra::zenkard::ui
