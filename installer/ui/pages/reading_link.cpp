// The finished page's reading link: a book icon and " Что почитать перед запуском" on one
// line; both open the help page and light up together while either is hovered.
#include "installer/app/events.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard {

namespace {

// The colours both parts share: grey idle, white hovered or lit by the other part.
template <class... Rest>
auto LinkOptions(Rest... rest) {
    return ui::ConfigView{ui::ButtonStyle::ColorI<ui::ButtonBehavior, 0>{0x00000000},
                          ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 0>{0xFFB6AA9E},
                          ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 1>{0xFFFFFFFF},
                          ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 2>{0xFFCAB298},
                          ui::ButtonStyle::TextColorI<ui::ItemState, 2>{0x26FFFFFF},
                          ui::ButtonStyle::TextColorI<ui::ItemState, 1>{0xFFFFFFFF},
                          rest...};
}

}  // namespace

void InstallationPropertiesDialogView::DrawReadingLink(bool& pageHover) {
    ui::ConfigView place{ui::Pos{ImVec2(0, 41)}};
    ui::ButtonScope scope(place);
    ui::ChildRegion("WhatToRead", ImVec2(230, 20), 0, [&] {
        const ui::ItemState state =
            readingLinkHover_ ? ui::ItemState::Marked : ui::ItemState::Normal;
        auto click = [this] { queuer_.Emit<events::WhatReadClickedEvent>(); };
        auto hover = [&pageHover] { pageHover = true; };
        auto icon = LinkOptions(ui::Label{"\xEE\xAC\xBC"}, ui::Font{"OVRA_ICONS", 20, 400, 1.0f},
                                state, ui::OnClick{click}, ui::OnHover{hover});
        ui::TextButton::Draw(icon, ui::EmptyCallable{});
        auto text = LinkOptions(ui::Font{"Maison Neue", 14, 300, 1.0f},
                                ui::Label{" Что почитать перед запуском"}, ui::Pos{ImVec2(22, 1)},
                                state, ui::OnClick{click}, ui::OnHover{hover});
        ui::TextButton::Draw(text, ui::EmptyCallable{});
    });
}

}  // namespace ovra::zenkard
