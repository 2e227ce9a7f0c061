// The window's modal popups: a rounded slate card drawn as a modal ImGui window inside the
// installer frame, with a drifting background picture, a close button, a centred message
// and one or two answer buttons. A popup never closes itself: every answer only calls the
// caller's callable, and the caller stops drawing the popup once the answer has been dealt
// with.
//
//   ui::PopupOptions popup{.name = "Path issue popup", .window = &record, ...};
//   ui::Popup::Draw(popup);   // every frame while the popup is due
#pragma once

#include <imgui.h>

#include <functional>

namespace ovra::zenkard::ui {

// What a popup keeps between frames and openings.
struct WindowState {
    ImVec2 lastPosition;
    ImVec2 lastSize;
    // False from the frame the popup opens until its card has been drawn once; while false
    // the rounded button asks for keyboard focus.
    bool focusGiven = false;
};

struct PopupOptions {
    const char* name = "";  // ImGui popup id, in the current window's id scope
    WindowState* window = nullptr;
    ImVec2 size = ImVec2(500, 232);
    bool modal = true;
    // Draws the picture over the card; runs inside the card's "Background" region.
    std::function<void()> drawBackground;
    const char* message = "";         // UTF-8, lines split by "\n", each centred
    const char* primaryLabel = "";    // the rounded button
    const char* secondaryLabel = "";  // the text button; empty: none
    std::function<void()> onPrimary;
    std::function<void()> onSecondary;
    // Close button, Escape, or ImGui ending the modal: required.
    std::function<void()> onClose;
    // Each frame on which the popup had to be opened: required.
    std::function<void()> onOpen;
};

struct Popup {
    // Opens the popup when it is not open (only while no other popup is open), then draws
    // it. Main thread, inside the caller's ImGui window.
    static void Draw(const PopupOptions& options);
};

// The card inside the open popup window: background, close strip and "PopupContent".
struct PopupFrame {
    static void Draw(const PopupOptions& options);
};

// The content region's message and button row.
struct PopupContent {
    static void Draw(const PopupOptions& options);
};

// The pill-shaped answer button ("OK", "Отмена").
void DrawPopupPrimaryButton(const char* label, const std::function<void()>& onClick, ImVec2 align,
                            bool requestFocus);
// The text-only answer button ("Прервать").
void DrawPopupSecondaryButton(const char* label, const std::function<void()>& onClick,
                              ImVec2 align);

}  // namespace ovra::zenkard::ui
