// The failure page: the error's title, sub-title and message from the dialog state, the
// spaceman picture, and "Завершить", which ends the run.
#include "installer/app/events.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/pages/action_button.h"
#include "installer/ui/pages/page_font_family.h"
#include "installer/ui/widgets/image.h"
#include "installer/ui/widgets/page_region.h"
#include "installer/ui/widgets/rounded_button.h"
#include "installer/ui/widgets/text_box_width.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard {

namespace {

constexpr ImU32 kWhite = 0xFFFFFFFF;
// Alpha 0x99 is 153 of 255, so the message is white at 60 percent.
constexpr ImU32 kDimWhite = 0x99FFFFFF;
// The texts stand above the picture: their boxes may widen up to the content's width.
constexpr float kContentWidth = 720;
const ui::Font kTitleFont{kPageFontFamily, 32, 400, 1.0f};
const ui::Font kTextFont{kPageFontFamily, 18, 400, 1.0f};

void DrawErrorTexts(const ErrorTexts& texts) {
    // Measured before the region begins, because the region takes the width as its size; 511 is
    // the starting width and 720 the limit.
    const float titleWidth =
        ui::TextBoxWidth(511, kTitleFont, {texts.title.c_str()}, kContentWidth);
    ui::PageRegion("FrameHeader", ImVec2(0, 180), ImVec2(titleWidth, 42), [&] {
        ui::ConfigView title{ui::Label{texts.title.c_str()}, ui::Color<ImGuiCol_Text>{kWhite},
                             kTitleFont};
        ui::TextLabel::Draw(title);
    });
    // The sub-title and the message share one region, so both are measured for a single width.
    const float textWidth = ui::TextBoxWidth(
        494, kTextFont, {texts.subtitle.c_str(), texts.description.c_str()}, kContentWidth);
    // The title's region ends at 180 + 42 = 222, which leaves 32 pixels above this one.
    ui::PageRegion("FrameSubHeader", ImVec2(0, 254), ImVec2(textWidth, 300), [&] {
        ui::ConfigView subtitle{ui::Label{texts.subtitle.c_str()}, ui::Color<ImGuiCol_Text>{kWhite},
                                kTextFont};
        ui::TextLabel::Draw(subtitle);
        ui::ConfigView message{ui::Label{texts.description.c_str()},
                               ui::Color<ImGuiCol_Text>{kDimWhite}, kTextFont,
                               ui::Margin{ImVec2(0, 12)}};
        ui::TextLabel::Draw(message);
    });
}

}  // namespace

void InstallationPropertiesDialogView::DrawFailPage() {
    LoadSpacemanLogo();
    // Without error texts the page still draws the button and the picture, so the user can end the
    // run.
    if (state_->error_texts) DrawErrorTexts(*state_->error_texts);
    // Emits the same event as the window's close control, so both ways out reach the same
    // handling.
    auto button = pages::ActionButtonOptions(
        ui::Size{ImVec2(188, 48)}, ui::Pos{ImVec2(1, 534)}, ui::Label{"Завершить"},
        ui::OnClick{[this] { queuer_.Emit<events::CancelInstallClicked>(); }});
    ui::RoundedButton::Draw(button, ui::EmptyCallable{});
    // The picture spans x 444 to 714 and y 348 to 618, which fits a content region of 720 x 620.
    ui::DrawImageAt("spaceman_logo", spacemanTexture_, ImVec2(444, 348), ImVec2(270, 270));
}

}  // namespace ovra::zenkard
