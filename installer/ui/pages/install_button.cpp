#include <imgui.h>

#include "installer/ui/pages/action_button.h"
#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/rounded_button.h"

namespace ovra::zenkard::pages {

void DrawInstallButton(bool preferencesReceived, const EventQueuer& queuer, char* pathBuffer) {
    // Until the pipeline has sent its default preferences there is nothing to install with.
    const ui::ItemState state =
        preferencesReceived ? ui::ItemState::Normal : ui::ItemState::Disabled;
    auto options =
        ActionButtonOptions(ui::Size{ImVec2(188.0f, 48.0f)}, state, ui::Label{"Установить"},
                            ui::OnClick{InstallAction(queuer, pathBuffer)});
    ui::RoundedButton::Draw(options, ui::EmptyCallable{});
}

}  // namespace ovra::zenkard::pages
