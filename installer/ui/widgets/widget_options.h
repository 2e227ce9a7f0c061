// The options widgets take. Each is a type of its own; a widget finds an option by its
// type (config_view.h), and an absent option takes the default named here.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "installer/app/gui/ui_font.h"

namespace ovra::zenkard::ui {

// A widget's text, NUL-terminated UTF-8; also the source of its ImGui ids ("##" hides the
// rest of the text but belongs to the id).
struct Label {
    const char* text = "";
};

// Id text of an item.
struct Name {
    std::string_view text;
};

// Window-local position of the widget's top-left corner, as ImGui::SetCursorPos takes it.
struct Pos {
    ImVec2 value;
};

// Widget size in pixels; default (0, 0). Widgets that measure their label replace each
// component at most FLT_EPSILON in magnitude by the label's extent.
struct Size {
    ImVec2 value;
};

// Place in the free space when there is no Pos: 0 left/top, 0.5 centre, 1 right/bottom.
struct Align {
    ImVec2 value;
};

// Moves the cursor before the widget; the move stays.
struct Margin {
    ImVec2 value;
};

// ImGui::Indent while the widget's scope is entered.
struct Indent {
    int32_t pixels = 0;
};

// ImGui's item spacing pushed for the widget's duration.
struct ItemSpacing {
    ImVec2 value;
};

// Style colour N (an ImGuiCol_ index) pushed for the widget's duration.
template <int N>
struct Color {
    ImU32 value = 0;
};

// Interaction state of a button in one frame.
enum class ButtonBehavior : int32_t { Idle = 0, Hovered = 1, Held = 2 };

// The caller's state of a widget: Marked gives other idle colours, Disabled draws it inside
// ImGui's disabled block, never pressed or hovered.
enum class ItemState : int32_t { Normal = 0, Marked = 1, Disabled = 2 };

// Colours by behaviour or item state: ColorI<ButtonBehavior, 1> is the hovered fill,
// TextColorI<ItemState, 2> the disabled text.
struct ButtonStyle {
    template <class E, int V>
    struct ColorI {
        ImU32 value = 0;
    };
    template <class E, int V>
    struct TextColorI {
        ImU32 value = 0;
    };
    template <class E, int V>
    struct BorderColorI {
        ImU32 value = 0;
    };
    // Mouse cursor while hovered; default the hand.
    template <class E, int V>
    struct MouseCursorI {
        ImGuiMouseCursor value = ImGuiMouseCursor_Hand;
    };
    struct BorderWidth {
        float value = 0.0f;
    };
};

// Flags given to ImGui's button behaviour; default 0 (pressed on release over the item).
struct ButtonFlags {
    ImGuiButtonFlags value = 0;
};

// Called when the widget is pressed; required by every button that can be pressed.
struct OnClick {
    std::function<void()> action;
};

// Called while the widget is hovered.
struct OnHover {
    std::function<void()> action;
};

// The child of a widget that draws nothing.
struct EmptyCallable {
    void operator()() const {}
};

}  // namespace ovra::zenkard::ui
