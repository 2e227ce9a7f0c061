#include <imgui.h>

#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/button.h"
#include "installer/ui/widgets/hooked_item.h"

namespace ovra::zenkard::pages {

namespace {

constexpr ImU32 kPathColour = 0x99FFFFFF;
constexpr ImU32 kDisabledPathColour = 0x26FFFFFF;
constexpr ImU32 kUnderlineColour = 0x26FFFFFF;
constexpr float kRowWidth = 473.0f;

// The path as the click area's content; the buffer is shown, never changed.
void DrawShownPath(const char* pathBuffer, ui::ItemState itemState) {
    const ImU32 colour = itemState == ui::ItemState::Disabled ? kDisabledPathColour : kPathColour;
    ui::ConfigView options{ui::Label{pathBuffer},
                           ui::Color<ImGuiCol_FrameBg>{0x00000000},
                           ui::Color<ImGuiCol_Text>{colour},
                           kPathFont,
                           ui::Pos{ImVec2(0.0f, 2.75f)},
                           ui::Name{"##FakeInstallPathText"}};
    ui::HookedItem::Draw(options);
}

}  // namespace

void DrawInstallPathDisplay(const char* pathBuffer, ui::ItemState itemState,
                            const std::function<void()>& activate) {
    using TextCursor = ui::ButtonStyle::MouseCursorI<ui::ButtonBehavior, 0>;
    // Pressed when the mouse goes down, so the field opens under the same press.
    ui::ConfigView options{ui::Label{"##FakeInstallPathClickArea"},
                           ui::Size{ImVec2(kRowWidth, 27.0f)},
                           TextCursor{ImGuiMouseCursor_TextInput},
                           ui::ButtonFlags{ImGuiButtonFlags_PressedOnClick}, ui::OnClick{activate}};
    ui::Button::Draw(options, [&] { DrawShownPath(pathBuffer, itemState); });
}

void DrawInstallPathUnderline() {
    ui::DrawHooked([] {
        const ImVec2 start = ImGui::GetCurrentWindow()->DC.CursorStartPos;
        const ImVec2 from(start.x, start.y + 31.0f);
        const ImVec2 to(from.x + kRowWidth, from.y);
        // Drawn as given: a disabled row keeps its underline.
        ImGui::GetWindowDrawList()->AddLine(from, to, kUnderlineColour, 1.0f);
    });
}

}  // namespace ovra::zenkard::pages
