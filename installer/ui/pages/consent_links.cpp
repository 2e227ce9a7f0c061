#include <imgui.h>

#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/hooked_item.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard::pages {

namespace {

constexpr ImU32 kConsentColour = 0x4CFFFFFF;
constexpr ImU32 kHoveredColour = 0xFFFFFFFF;

using Idle = ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 0>;
using Hovered = ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 1>;
using Held = ui::ButtonStyle::TextColorI<ui::ButtonBehavior, 2>;
using Marked = ui::ButtonStyle::TextColorI<ui::ItemState, 1>;
using Normal = ui::ButtonStyle::TextColorI<ui::ItemState, 0>;

struct ConsentRow {
    const char* text;
    const char* link;
    // A width of 0 takes the link's measured width in the font drawn with, so that the link
    // never runs into the words before it and its underline spans it.
    ImVec2 size;
    ImVec2 margin;
    ImVec2 underlineOffset;
};

const ConsentRow kRows[] = {
    {"Нажимая «Установить», вы соглашаетесь с",
     "лицензионным соглашением",
     {0, 19},
     {4, 0},
     {-1, -1}},
    {"и", "обработкой персональных данных", {0, 19}, {6, 0}, {1, -1}},
};

void DrawLink(const ConsentRow& row, std::function<void()> action) {
    ui::ConfigView options{kConsentFont,
                           Idle{kConsentColour},
                           Hovered{kHoveredColour},
                           Held{kConsentColour},
                           Marked{kHoveredColour},
                           Normal{kConsentColour},
                           ui::Size{row.size},
                           ui::Margin{row.margin},
                           ui::Label{row.link},
                           ui::TextButton::SetUnderscore{true},
                           ui::UnderlineOffset{row.underlineOffset},
                           ui::OnClick{std::move(action)}};
    ui::TextButton::Draw(options, ui::EmptyCallable{});
}

}  // namespace

void DrawConsentLine(const EventQueuer& queuer) {
    std::function<void()> actions[] = {LicenseLinkAction(queuer), PersonalDataLinkAction(queuer)};
    for (int i = 0; i < 2; ++i) {
        // The text and its link stand on one line; the next row starts below.
        ui::ConfigApplier<ui::Horizontal> horizontal(ui::Horizontal{true});
        ui::DrawHooked([&] {
            ui::ConfigView text{ui::Label{kRows[i].text}, ui::Color<ImGuiCol_Text>{kConsentColour}};
            ui::HookedItem::Draw(text);
            DrawLink(kRows[i], actions[i]);
        });
    }
}

}  // namespace ovra::zenkard::pages
