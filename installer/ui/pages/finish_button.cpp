// The finished page's button: "Начать работу" with an arrow icon; starts the installed
// application.
#include "installer/app/events.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/pages/action_button.h"
#include "installer/ui/widgets/rounded_button.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard {

void InstallationPropertiesDialogView::DrawFinishButton() {
    // The blanks move the words left and leave the button's right end to the icon.
    auto button = pages::ActionButtonOptions(
        ui::Margin{ImVec2(-9, 0)}, ui::Label{"Начать работу      "}, ui::Size{ImVec2(197, 48)},
        ui::OnClick{[this] { queuer_.Emit<events::FinishInstallClicked>(); }});
    ui::RoundedButton::Draw(button, [] {
        ui::ConfigView icon{ui::Pos{ImVec2(146, 15)}, ui::Font{"OVRA_ICONS", 18, 400, 1.0f},
                            ui::Label{"\xEE\x9D\x80"}};
        ui::TextLabel::Draw(icon);
    });
}

}  // namespace ovra::zenkard
