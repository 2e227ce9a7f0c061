/*
 * Draws the row that shows the installation path and lets the user change it. A folder icon on the
 * left opens the system's folder dialog; to its right stands either the text field or the plain
 * display, as state_->path_input_active says. The row does not switch that flag or store a picked
 * folder itself: both go out through the queuer, and a later frame draws the state that results.
 * Its one piece of memory is pathInputFocus_, which marks that the open field has already been
 * given the keyboard.
 */
#include <imgui.h>

#include <memory>
#include <optional>
#include <string>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard {

namespace {

// The scroll flags keep the content fixed inside the small area, and NavFlattened lets keyboard
// navigation pass between it and the parent window.
constexpr ImGuiWindowFlags kInputAreaFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
    ImGuiWindowFlags_NavFlattened;
// The icon font's open-folder glyph.
constexpr char kFolderIcon[] = "\xEE\xAD\x81";

void DrawFolderIcon(ui::ItemState itemState, std::function<void()> pick) {
    using BB = ui::ButtonBehavior;
    using IS = ui::ItemState;
    using Style = ui::ButtonStyle;
    // Colours are packed as alpha, blue, green, red: 0xFF4378F4 is opaque with red F4, green 78
    // and blue 43, an orange.
    ui::ConfigView options{itemState,
                           Style::ColorI<BB, 0>{0x00000000},
                           Style::TextColorI<BB, 0>{0xFFB6AA9E},
                           Style::TextColorI<BB, 1>{0xFFFFFFFF},
                           Style::TextColorI<BB, 2>{0xFFCAB298},
                           Style::TextColorI<IS, 1>{0xFF4378F4},
                           Style::TextColorI<IS, 2>{0x26FFFFFF},
                           ui::Size{ImVec2(24, 17)},
                           ui::Pos{ImVec2(1, 4)},
                           ui::Label{kFolderIcon},
                           ui::Font{"OVRA_ICONS", 24, 400, 1.0f},
                           ui::OnClick{std::move(pick)}};
    ui::TextButton::Draw(options, ui::EmptyCallable{});
}

}  // namespace

namespace pages {

// SelectFolder hands back the choice as its result, so the caller waits here until the dialog is
// done.
void PickInstallFolder(const char* pathBuffer, const EventQueuer& queuer) {
    // One platform object for the run: the dialog's helper is looked up once.
    static const std::unique_ptr<IPlatformDirs> dirs = CreatePlatformDirsLinux();
    // The buffer holds UTF-8 and the dialog takes wide text; the chosen path is converted back
    // before it is posted.
    const std::wstring start = DecodeToWString(BinaryStringView(pathBuffer), Encoding::UTF8);
    const std::optional<boost::filesystem::path> chosen =
        dirs->SelectFolder(start, L"Выберите папку для установки");
    // No choice and an empty path both post nothing, which leaves the current path as it was.
    if (!chosen || chosen->empty()) return;
    queuer.Emit<events::SetInstallPath>(
        EncodeToString(StringView(PathToWide(*chosen)), Encoding::UTF8));
}

}  // namespace pages

void InstallationPropertiesDialogView::DrawInstallPathRow(ImVec2 size, ui::ItemState itemState) {
    ui::ChildRegion("InstallPath", size, 0, [&] {
        ui::AlignedChildRegion(
            "##InstallPathIcon", ImVec2(26, 24), 0, ImVec2(0, 0.5f), ImVec2(0, 0), [&] {
                // PathBuffer() is read when the click is handled, so the dialog starts from the
                // text of that moment.
                DrawFolderIcon(itemState,
                               [this] { pages::PickInstallFolder(PathBuffer(), queuer_); });
            });
        // The icon's region is 26 wide, so a start at 34 leaves a gap of 8.
        ui::ConfigView place{ui::Pos{ImVec2(34, 0)}};
        ui::ButtonScope scope(place);
        ui::ChildRegion("##InstallPathInput", ImVec2(473, 32), kInputAreaFlags, [&] {
            if (state_->path_input_active) {
                // Focus once per opening, so the field takes the keys without a click.
                if (!pathInputFocus_) {
                    // The call aims at the next widget submitted, so it has to stay ahead of
                    // DrawInstallPathField.
                    ImGui::SetKeyboardFocusHere(0);
                    pathInputFocus_ = true;
                }
                pages::DrawInstallPathField(PathBuffer(), PathBufferSize(),
                                            pages::CommitInstallPathAction(queuer_, PathBuffer()));
            } else {
                // Clearing the mark while the display is shown lets the next opening take the
                // focus again.
                pathInputFocus_ = false;
                pages::DrawInstallPathDisplay(PathBuffer(), itemState,
                                              pages::ActivatePathInputAction(queuer_));
            }
            pages::DrawInstallPathUnderline();
        });
    });
}

}  // namespace ovra::zenkard
