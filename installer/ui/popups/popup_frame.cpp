// The popup's card: the slate panel with its picture, the close strip at the top right and
// the content region below it. Escape answers like the close button.
#include <imgui_internal.h>

#include "installer/ui/popups/popup.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard::ui {

namespace {

constexpr ImU32 kSlate = 0xFF4E3D30;
constexpr ImGuiWindowFlags kBackgroundFlags = 59;
constexpr float kStripHeight = 56.0f;
constexpr float kBottomMargin = 48.0f;
constexpr ImGuiWindowFlags kContentFlags = ImGuiWindowFlags_NavFlattened;

// Covers the whole window from its corner, padding included, then restores the cursor for the
// regions that follow. The picture callback runs with the slate colour and the rounding still
// pushed, so child windows it opens take them too.
void DrawBackground(const PopupOptions& options) {
    const ImVec2 remembered = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kSlate);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 16.0f);
    ChildRegion("Background", ImGui::GetWindowSize(), kBackgroundFlags, [&] {
        if (options.drawBackground) options.drawBackground();
    });
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(remembered);
}

void DrawCloseButton(const std::function<void()>& onClose) {
    // Alpha 0 leaves the button without a fill, so its state shows in the glyph's colour alone.
    ConfigView button{ButtonStyle::ColorI<ButtonBehavior, 0>{0x00000000},
                      ButtonStyle::TextColorI<ButtonBehavior, 0>{0xFFB6AA9E},
                      ButtonStyle::TextColorI<ButtonBehavior, 1>{0xFFFFFFFF},
                      ButtonStyle::TextColorI<ButtonBehavior, 2>{0xFFCAB298},
                      ButtonStyle::TextColorI<ItemState, 1>{0xFF4378F4},
                      ButtonStyle::TextColorI<ItemState, 2>{0x26FFFFFF},
                      Font{"OVRA_ICONS", 24, 400, 1.0f},
                      Label{"\xEE\x99\xAC"},
                      OnClick{onClose},
                      Size{ImVec2(24, 24)},
                      Align{ImVec2(0.5f, 0.5f)}};
    TextButton::Draw(button, EmptyCallable{});
}

void DrawCloseStrip(const std::function<void()>& onClose) {
    const float width = ImGui::GetWindowSize().x;
    // Three nested regions place the button: in a strip 400 wide the 56 square takes x 344 to 400,
    // and the 32 box centred in it takes x 356 to 388 and y 12 to 44.
    AlignedChildRegion("WindowChildCloseFrame", ImVec2(width, kStripHeight), 0, ImVec2(0.5f, 0.0f),
                       ImVec2(0, 0), [&] {
                           AlignedChildRegion("WindowChildCloseFrameCenter", ImVec2(56, 56), 0,
                                              ImVec2(1.0f, 0.5f), ImVec2(0, 0), [&] {
                                                  AlignedChildRegion(
                                                      "WindowChildCloseButton", ImVec2(32, 32), 0,
                                                      ImVec2(0.5f, 0.5f), ImVec2(0, 0),
                                                      [&] { DrawCloseButton(onClose); });
                                              });
                       });
    // The content starts one strip below the top, whatever the strip's group left behind.
    ImGui::SetCursorPos(ImVec2(0, kStripHeight));
}

}  // namespace

void PopupFrame::Draw(const PopupOptions& options) {
    const std::function<void()> onClose = options.onClose;
    // The background has to come first: ImGui draws sibling child windows in the order they begin,
    // so a later one would cover the strip and the content.
    DrawBackground(options);
    DrawCloseStrip(onClose);
    // True for one frame, when the key goes up, whichever window has focus. The content is still
    // drawn afterwards, so options must stay valid through onClose, which must not be empty.
    if (ImGui::IsKeyReleased(ImGui::GetKeyIndex(ImGuiKey_Escape))) onClose();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The strip has already moved the cursor down, so avail excludes it: in a window 400 high
    // without padding, 400 - 56 - 48 leaves 296.
    ChildRegion("PopupContent", ImVec2(avail.x, avail.y - kBottomMargin), kContentFlags,
                [&] { PopupContent::Draw(options); });
}

}  // namespace ovra::zenkard::ui
