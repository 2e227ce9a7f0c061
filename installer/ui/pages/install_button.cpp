#include <imgui.h>

#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/rounded_button.h"

namespace ovra::zenkard::pages {

namespace {

constexpr ImU32 kOrange = 0xFF4378F4;
constexpr ImU32 kOrangeHalf = 0x804378F4;

}  // namespace

void DrawInstallButton(bool preferencesReceived, const EventQueuer& queuer, char* pathBuffer) {
    using BB = ui::ButtonBehavior;
    using Style = ui::ButtonStyle;
    // Until the pipeline has sent its default preferences there is nothing to install with.
    const ui::ItemState state =
        preferencesReceived ? ui::ItemState::Normal : ui::ItemState::Disabled;
    ui::ConfigView options{Style::BorderColorI<BB, 0>{kOrange},
                           Style::ColorI<BB, 0>{0x00000000},
                           Style::ColorI<BB, 1>{kOrangeHalf},
                           Style::ColorI<BB, 2>{kOrangeHalf},
                           Style::TextColorI<BB, 0>{0xFFFFFFFF},
                           ui::Size{ImVec2(188.0f, 48.0f)},
                           Style::BorderWidth{2.0f},
                           kBodyFont,
                           state,
                           ui::Label{"Установить"},
                           ui::OnClick{InstallAction(queuer, pathBuffer)}};
    ui::RoundedButton::Draw(options, ui::EmptyCallable{});
}

}  // namespace ovra::zenkard::pages
