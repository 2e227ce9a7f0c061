// The popups' answer buttons: the rounded one with an orange ring, filled half-transparent
// while hovered, and the text-only one whose label lights up.
#include "installer/ui/popups/popup.h"
#include "installer/ui/widgets/rounded_button.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard::ui {

// Index 1 of ButtonBehavior is the hovered look. Colours are packed as alpha, blue, green, red:
// 0xFF4378F4 is opaque orange, and 0x804378F4 is the same orange at 128/255, about half opacity.
// ItemState 2 fades label and ring alike to 0x26, or 38/255, about 15 percent, and leaves the fill
// fully transparent.
void DrawPopupPrimaryButton(const char* label, const std::function<void()>& onClick, ImVec2 align,
                            bool requestFocus) {
    ConfigView button{ButtonStyle::BorderColorI<ButtonBehavior, 0>{0xFF4378F4},
                      ButtonStyle::TextColorI<ButtonBehavior, 0>{0xFFFFFFFF},
                      ButtonStyle::ColorI<ButtonBehavior, 0>{0x00000000},
                      ButtonStyle::ColorI<ButtonBehavior, 1>{0x804378F4},
                      ButtonStyle::ColorI<ButtonBehavior, 2>{0x00000000},
                      ButtonStyle::ColorI<ItemState, 2>{0x00000000},
                      ButtonStyle::TextColorI<ItemState, 2>{0x26FFFFFF},
                      ButtonStyle::BorderColorI<ItemState, 2>{0x26FFFFFF},
                      ButtonStyle::BorderWidth{2.0f},
                      Font{"Maison Neue", 18, 400, 1.0f},
                      Size{ImVec2(188, 48)},
                      Align{align},
                      Label{label},
                      OnClick{onClick}};
    // Enter answers with this button as soon as the popup shows.
    if (requestFocus) ImGui::SetKeyboardFocusHere();
    // The focus request applies to the next widget submitted, so nothing may be drawn between it
    // and this call.
    RoundedButton::Draw(button, EmptyCallable{});
}

// Takes no focus flag, so initial keyboard focus goes to the rounded button. Its width of 168 plus
// the rounded button's 188 gives exactly the 356 pixels of the row that holds them; change one and
// the others must follow.
void DrawPopupSecondaryButton(const char* label, const std::function<void()>& onClick,
                              ImVec2 align) {
    ConfigView button{ButtonStyle::ColorI<ButtonBehavior, 0>{0x00000000},
                      ButtonStyle::TextColorI<ButtonBehavior, 0>{0xFFB6AA9E},
                      ButtonStyle::TextColorI<ButtonBehavior, 1>{0xFFFFFFFF},
                      ButtonStyle::TextColorI<ButtonBehavior, 2>{0xFFCAB298},
                      ButtonStyle::TextColorI<ItemState, 1>{0xFF4378F4},
                      ButtonStyle::TextColorI<ItemState, 2>{0x26FFFFFF},
                      Font{"Maison Neue", 18, 400, 1.0f},
                      Size{ImVec2(168, 48)},
                      Align{align},
                      Label{label},
                      OnClick{onClick}};
    TextButton::Draw(button, EmptyCallable{});
}

}  // namespace ovra::zenkard::ui
