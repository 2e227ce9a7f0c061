// The scope a widget level draws in: applies the options of its set that change ImGui's
// state, in the order of the set, and undoes them in reverse order when it ends.
//
//   ui::ButtonScope scope(options);  // font, Pos, Margin, ItemState, Color<N>, Indent,
//                                    // ItemSpacing
#pragma once

#include <imgui.h>

#include <cstddef>
#include <tuple>
#include <utility>

#include "installer/ui/widgets/config_view.h"
#include "installer/ui/widgets/font_scope.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::ui {

namespace detail {

// What undoing one option needs; options that change nothing need nothing.
template <class O>
struct UndoOf {
    void Apply(const O&) {}
    void Undo() {}
};

template <>
struct UndoOf<Font> {
    // Apply pushes nothing when the font is not found, and an unmatched PopFont would take a font
    // somebody else pushed.
    bool pushed = false;
    // The temporary FontScope ends here, but it has no destructor that pops, so the font stays
    // current until Undo.
    void Apply(const Font& font) { pushed = FontScope(font).Pushed(); }
    void Undo() {
        if (pushed) ImGui::PopFont();
    }
};

template <>
struct UndoOf<Pos> {
    // The cursor as it stood when this option was applied; a Margin earlier in the set is already
    // in it.
    ImVec2 remembered;
    void Apply(const Pos& pos) {
        remembered = ImGui::GetCursorPos();
        ImGui::SetCursorPos(pos.value);
    }
    void Undo() { ImGui::SetCursorPos(remembered); }
};

template <>
struct UndoOf<Margin> {
    void Apply(const Margin& margin) {
        const ImVec2 cursor = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(cursor.x + margin.value.x, cursor.y + margin.value.y));
    }
    // The shift outlives the scope unless a Pos earlier in the set puts its remembered cursor
    // back.
    void Undo() {}
};

template <>
struct UndoOf<ItemState> {
    // BeginDisabled is called for every state, with false when not Disabled, so that EndDisabled
    // in Undo always has its partner.
    void Apply(const ItemState& state) { ImGui::BeginDisabled(state == ItemState::Disabled); }
    void Undo() { ImGui::EndDisabled(); }
};

template <int N>
struct UndoOf<Color<N>> {
    void Apply(const Color<N>& color) { ImGui::PushStyleColor(N, color.value); }
    void Undo() { ImGui::PopStyleColor(); }
};

template <>
struct UndoOf<ItemSpacing> {
    void Apply(const ItemSpacing& spacing) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing.value);
    }
    void Undo() { ImGui::PopStyleVar(); }
};

template <>
struct UndoOf<Indent> {
    // Kept so that Unindent takes back the same width Indent added.
    float pixels = 0.0f;
    void Apply(const Indent& indent) {
        pixels = static_cast<float>(indent.pixels);
        ImGui::Indent(pixels);
    }
    void Undo() { ImGui::Unindent(pixels); }
};

}  // namespace detail

template <class Config>
class ButtonScope;

template <class... Options>
class ButtonScope<ConfigView<Options...>> {
public:
    explicit ButtonScope(const ConfigView<Options...>& config) {
        ApplyAll(config, std::index_sequence_for<Options...>());
    }
    ~ButtonScope() { UndoAll(std::index_sequence_for<Options...>()); }
    // A copy would undo the same options twice and unbalance ImGui's stacks.
    ButtonScope(const ButtonScope&) = delete;
    ButtonScope& operator=(const ButtonScope&) = delete;

private:
    template <std::size_t... I>
    void ApplyAll(const ConfigView<Options...>& config, std::index_sequence<I...>) {
        (std::get<I>(undo_).Apply(std::get<I>(config.Items())), ...);
    }
    template <std::size_t... I>
    void UndoAll(std::index_sequence<I...>) {
        constexpr std::size_t last = sizeof...(Options) - 1;
        (std::get<last - I>(undo_).Undo(), ...);
    }

    std::tuple<detail::UndoOf<Options>...> undo_;
};

template <class... Options>
ButtonScope(const ConfigView<Options...>&) -> ButtonScope<ConfigView<Options...>>;

}  // namespace ovra::zenkard::ui
