// The update offer: title, release note, the offered and the installed version, the
// spaceman picture and "Обновить", which starts the update once the preferences are known.
#include <string>

#include "installer/app/events.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/pages/action_button.h"
#include "installer/ui/pages/page_font_family.h"
#include "installer/ui/pages/version_display_text.h"
#include "installer/ui/widgets/image.h"
#include "installer/ui/widgets/page_region.h"
#include "installer/ui/widgets/rounded_button.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard {

namespace {

// pos counts from the region the call is made in, not from the page, so the same offset lands
// elsewhere in another region.
void DrawTextAt(const char* text, ImVec2 pos, ImU32 colour, ui::Font font) {
    ui::ConfigView label{ui::Label{text}, ui::Pos{pos}, ui::Color<ImGuiCol_Text>{colour}, font};
    ui::TextLabel::Draw(label);
}

void DrawHeader() {
    ui::PageRegion("FrameHeader", ImVec2(0, 139), ImVec2(504, 200), [] {
        DrawTextAt("Доступно обновление\nKvet Admin!", ImVec2(0, -1), 0xFFFFFFFF,
                   ui::Font{kPageFontFamily, 32, 400, 1.0f});
        // The line breaks are written into the text, so new wording has to be broken by hand to
        // fit the region's width of 504.
        DrawTextAt(
            "Мы исправили ошибки и улучшили работу\nприложения. Теперь Kvet Admin работает\nещё "
            "быстрее и стабильнее",
            ImVec2(0, 116), 0x99FFFFFF, ui::Font{kPageFontFamily, 20, 300, 1.0f});
    });
}

void DrawVersions(const InstallationPropertiesDialogState& state) {
    ui::PageRegion("FrameVersion", ImVec2(0, 543), ImVec2(520, 52), [&] {
        // Both strings are named locals because DrawTextAt takes a bare pointer: their text has to
        // stay alive until the label is drawn.
        const std::string offered =
            "Для обновления доступна версия " + VersionToDisplayText(state.remote_version);
        const std::string installed =
            "Сейчас у вас установлена версия " + VersionToDisplayText(state.local_version);
        DrawTextAt(offered.c_str(), ImVec2(0, 0), 0x99FFFFFF,
                   ui::Font{kPageFontFamily, 20, 300, 1.0f});
        // The smaller line starts at 33, and 33 + 14 stays within the region's height of 52.
        DrawTextAt(installed.c_str(), ImVec2(0, 33), 0x4CFFFFFF,
                   ui::Font{kPageFontFamily, 14, 300, 1.0f});
    });
}

}  // namespace

void InstallationPropertiesDialogView::DrawNewVersionPage() {
    // Comes ahead of DrawImageAt, which takes spacemanTexture_. It runs on every draw of the page,
    // not just the first.
    LoadSpacemanLogo();
    DrawHeader();
    DrawVersions(*state_);
    // Until the preferences have arrived there is nothing to hand to the update.
    const ui::ItemState buttonState =
        state_->preferences_received ? ui::ItemState::Normal : ui::ItemState::Disabled;
    // The click posts an event and does no update work inside the frame. The button ends at 532 +
    // 188 = 720, the same right edge as the picture's 520 + 200.
    auto button = pages::ActionButtonOptions(
        ui::Size{ImVec2(188, 48)}, ui::Pos{ImVec2(532, 534)}, ui::Label{"Обновить"}, buttonState,
        ui::OnClick{[this] { queuer_.Emit<events::StartInstallClicked>(); }});
    ui::RoundedButton::Draw(button, ui::EmptyCallable{});
    // The picture begins at x 520, beyond the header's 504, so the two do not overlap although
    // their rows do: the header reaches down to 339 and the picture starts at 300.
    ui::DrawImageAt("spaceman_logo", spacemanTexture_, ImVec2(520, 300), ImVec2(200, 200));
}

}  // namespace ovra::zenkard
