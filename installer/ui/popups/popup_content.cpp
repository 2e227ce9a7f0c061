// The popup's content: the message centred line by line over the button row, which keeps
// 48 pixels free at either side.
#include <string>
#include <string_view>

#include "installer/ui/popups/popup.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard::ui {

namespace {

// Lets keyboard navigation cross the borders of the nested regions, so the buttons are reachable
// from the popup around them.
constexpr ImGuiWindowFlags kContentFlags = ImGuiWindowFlags_NavFlattened;
// The message cannot be scrolled, so lines beyond the region's height are cut off.
constexpr ImGuiWindowFlags kMessageFlags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
constexpr float kSideMargin = 48.0f;
constexpr float kRowHeight = 48.0f;

// Draws one centred label per line. "A\n\nB" yields "A", an empty line and "B"; an empty message
// still draws one empty label.
void DrawMessage(const char* message) {
    std::string_view rest(message);
    while (true) {
        const size_t end = rest.find('\n');
        // The view is not null-terminated at the line break, so the label needs this copy, which
        // must live until Draw returns.
        const std::string line(rest.substr(0, end));
        ConfigView label{Color<ImGuiCol_Text>{0xFFFFFFFF}, Font{"Maison Neue", 18, 400, 1.0f},
                         Align{ImVec2(0.5f, 0.0f)}, Label{line.c_str()}};
        TextLabel::Draw(label);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

void DrawButtonRow(const PopupOptions& options) {
    // True until DrawWindow has drawn the card once, so focus is requested on opening and not
    // taken back from the user later.
    const bool focus = !options.window->focusGiven;
    if (*options.secondaryLabel == '\0') {
        DrawPopupPrimaryButton(options.primaryLabel, options.onPrimary, ImVec2(0.5f, 0.5f), focus);
        return;
    }
    // The two buttons fill the row edge to edge: the text answer left, the rounded right.
    DrawPopupSecondaryButton(options.secondaryLabel, options.onSecondary, ImVec2(0.0f, 0.5f));
    DrawPopupPrimaryButton(options.primaryLabel, options.onPrimary, ImVec2(1.0f, 0.5f), focus);
}

}  // namespace

// The row's height is taken off the message region first: with 150 pixels available, the message
// gets 102 and the row the bottom 48.
void PopupContent::Draw(const PopupOptions& options) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    AlignedChildRegion(
        "PopupContentPadded", ImVec2(avail.x - 2 * kSideMargin, avail.y), kContentFlags,
        ImVec2(0.5f, 0.5f), ImVec2(0, 0), [&] {
            const ImVec2 padded = ImGui::GetContentRegionAvail();
            ChildRegion("WindowChildUserSpace", ImVec2(padded.x, padded.y - kRowHeight),
                        kMessageFlags, [&] { DrawMessage(options.message); });
            AlignedChildRegion("WindowChildButtonsSpace", ImVec2(356, kRowHeight), kContentFlags,
                               ImVec2(0.5f, 1.0f), ImVec2(0, 0), [&] { DrawButtonRow(options); });
        });
}

}  // namespace ovra::zenkard::ui
