/*
 * Draws the preferences page anew each frame from the dialog state. The path buffer is refreshed
 * first, then three regions follow at fixed positions: headline with install type, path row with
 * consent text, and the install button. Each place, font and colour is a ConfigView held by a
 * ButtonScope, and the inner blocks end one region's scopes before the next begins. This code only
 * reads state_; the parts receive queuer_ to post their clicks.
 */
#include <imgui.h>

#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard {

namespace {

// No scrollbar, no scrolling with the mouse wheel.
constexpr ImGuiWindowFlags kPathAndLicenseFlags = 24;

void DrawWelcomeText() {
    for (const char* line : {"Удаленное подключение", "к любому устройству"}) {
        ui::ConfigView options{ui::Label{line}};
        ui::TextLabel::Draw(options);
    }
}

}  // namespace

void InstallationPropertiesDialogView::DrawPreferencesPage() {
    // Before anything is drawn, so the path row shows the stored path in this frame.
    pages::RefreshPathBuffer(*state_, PathBuffer(), PathBufferSize(), queuer_);
    {
        ui::ConfigView place{ui::Pos{ImVec2(0, 139)}};
        ui::ButtonScope scope(place);
        ui::ChildRegion("WelcomePage", ImVec2(500, 290), 0, [&] {
            {
                ui::ConfigView headline{pages::kHeadlineFont, ui::Margin{ImVec2(0, -1)}};
                ui::ButtonScope headlineScope(headline);
                ui::ChildRegion("WelcomeText", ImVec2(0, 0), 0, DrawWelcomeText);
            }
            ui::ConfigView choice{ui::Pos{ImVec2(0, 148)}, pages::kBodyFont};
            ui::ButtonScope choiceScope(choice);
            ui::ChildRegion("InstallType", ImVec2(500, 142), 0,
                            [&] { pages::DrawInstallTypeChoice(state_->full_install, queuer_); });
        });
    }
    {
        ui::ConfigView place{ui::Pos{ImVec2(0, 541)}, pages::kBodyFont,
                             ui::Color<ImGuiCol_Text>{0x99FFFFFF}};
        ui::ButtonScope scope(place);
        ui::ChildRegion("InstallPathAndLicense", ImVec2(520, 79), kPathAndLicenseFlags, [&] {
            // Only the path row sits between BeginDisabled and EndDisabled, so the consent links
            // below still work while the form is disabled.
            const bool disabled = !state_->form_enabled;
            ImGui::BeginDisabled(disabled);
            DrawInstallPathRow(ImVec2(520, 32),
                               disabled ? ui::ItemState::Disabled : ui::ItemState::Normal);
            ImGui::EndDisabled();
            // 44 + 40 = 84 exceeds the region's height of 79, so without the region's no-scroll
            // flags this block could bring up a scrollbar.
            ui::ConfigView block{ui::Name{"License"},
                                 ui::Pos{ImVec2(0, 44)},
                                 ui::Size{ImVec2(520, 40)},
                                 pages::kConsentFont,
                                 ui::Color<ImGuiCol_Text>{0x4CFFFFFF},
                                 ui::ItemSpacing{ImVec2(0, 0)}};
            ui::ButtonScope blockScope(block);
            ui::ChildRegion("License", ImVec2(520, 40), 0,
                            [&] { pages::DrawConsentLine(queuer_); });
        });
    }
    ui::ConfigView place{ui::Pos{ImVec2(532, 534)}};
    ui::ButtonScope scope(place);
    ui::ChildRegion("InstallButton", ImVec2(0, 0), 0, [&] {
        // The button depends on preferences_received alone, not on form_enabled.
        pages::DrawInstallButton(state_->preferences_received, queuer_, PathBuffer());
    });
}

}  // namespace ovra::zenkard
