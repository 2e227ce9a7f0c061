/*
 * Draws the choice between the simple and the full installation as two radio buttons, each with
 * its description underneath. The wording and geometry come from the kOptions table, and
 * DrawInstallTypeChoice passes each entry to DrawOption together with the current selection as 0
 * or 1. Nothing is remembered here between frames.
 */
#include <imgui.h>

#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/radio_button.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard::pages {

namespace {

// White at alpha 0x99, which is 153 of 255 or 60 percent.
constexpr ImU32 kDescriptionColour = 0x99FFFFFF;
// The ring's box (18) and the label's padding (8): the lines start under the label.
constexpr int32_t kDescriptionIndent = 26;

struct TypeOption {
    const char* region;
    ImVec2 position;
    ImVec2 size;
    const char* label;
    bool full;
    const char* lines[2];
};

// The second region starts at 64, 12 below the end of the first, and is 26 taller to make room for
// its second line.
const TypeOption kOptions[] = {
    {"InstallType1",
     {0, 0},
     {500, 52},
     "Простая версия",
     false,
     {"предоставляйте доступ к своему устройству", nullptr}},
    {"InstallType2",
     {0, 64},
     {500, 78},
     "Полная версия",
     true,
     {"подключайтесь к другим устройствам", "и предоставляйте доступ к своему"}},
};

// Lines after the first get a margin of 2, while the first sits directly under the label.
void DrawDescription(const char* text, bool following) {
    if (following) {
        ui::ConfigView options{ui::Color<ImGuiCol_Text>{kDescriptionColour},
                               ui::Indent{kDescriptionIndent}, ui::Margin{ImVec2(0, 2)},
                               ui::Label{text}};
        ui::TextLabel::Draw(options);
    } else {
        ui::ConfigView options{ui::Color<ImGuiCol_Text>{kDescriptionColour},
                               ui::Indent{kDescriptionIndent}, ui::Label{text}};
        ui::TextLabel::Draw(options);
    }
}

void DrawOption(const TypeOption& option, int32_t current, const EventQueuer& queuer) {
    // The selection shown is the state's; a click only posts the choice.
    ui::ConfigView place{ui::Pos{option.position}, kBodyFont};
    ui::ButtonScope scope(place);
    ui::ChildRegion(option.region, option.size, 0, [&] {
        // A button's own value is 1 for full and 0 for simple; it has to use the same coding as
        // current in DrawInstallTypeChoice, or the wrong ring would be marked.
        ui::ConfigView radio{
            ui::Label{option.label}, ui::RadioButton::Option{current, option.full ? 1 : 0, nullptr},
            ui::RadioButton::BorderColor{0xFFFFFFFF}, ui::RadioButton::Padding{ImVec2(8, 1)},
            ui::OnClick{InstallTypeAction(queuer, option.full)}};
        ui::RadioButton::Draw(radio, ui::EmptyCallable{});
        // The first null ends the list, so lines must be filled from the front. The bound 2 is the
        // size of TypeOption::lines, and the two have to change together.
        for (int i = 0; i < 2 && option.lines[i] != nullptr; ++i) {
            DrawDescription(option.lines[i], i > 0);
        }
    });
}

}  // namespace

void DrawInstallTypeChoice(bool fullInstall, const EventQueuer& queuer) {
    const int32_t current = fullInstall ? 1 : 0;
    for (const TypeOption& option : kOptions) DrawOption(option, current, queuer);
}

}  // namespace ovra::zenkard::pages
