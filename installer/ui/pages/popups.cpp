// The two popups, decided anew each frame from the dialog state: the install-path problem
// and the cancel question. Every answer is an event for the dialog controller, whose state
// change ends the popup on a later frame.
#include "installer/app/events.h"
#include "installer/app/gui/texture.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/widgets/text_box_width.h"

namespace ovra::zenkard {

namespace {

const char* PathIssueMessage(int32_t code) {
    switch (code) {
        case PreferenceIssues::NO_WRITE_PERMISSION:
            return "Недостаточно прав для установки по указанному\nпути. Пожалуйста, выберите "
                   "другой.";
        case PreferenceIssues::PATH_NOT_AVAILABLE:
            return "Выбранный вами диск или сетевой путь\nне существует или недоступен.\n"
                   "Пожалуйста, выберите другой.";
        default:
            return nullptr;
    }
}

// The popup's width: its message lines (centred between 48-pixel side margins, in the
// popup's message font) fit whole; never wider than the frame's content.
float PopupWidth(float width, const char* message) {
    constexpr float kSides = 2 * 48.0f;
    constexpr float kContentWidth = 720;
    return ui::TextBoxWidth(width - kSides, ui::Font{"Maison Neue", 18, 400, 1.0f}, {message},
                            kContentWidth - kSides) +
           kSides;
}

}  // namespace

std::function<void()> InstallationPropertiesDialogView::PopupBackground(ui::AnimationState& state) {
    const ImTextureID texture = glowTexture_ ? glowTexture_->GetHandle() : nullptr;
    return [this, &state, texture] { DrawAnimatedBackground(state, 16.0f, texture); };
}

void InstallationPropertiesDialogView::DrawPopups() {
    auto redraw = [this] { queuer_.Emit<Events::System::RedrawUiEvent>(); };
    if (const char* message = PathIssueMessage(state_->path_issue)) {
        auto close = [this] { queuer_.Emit<events::PathIssuePopupClose>(); };
        ui::PopupOptions popup;
        popup.name = "Path issue popup";
        popup.window = &pathIssuePopupWindow_;
        popup.size = ImVec2(PopupWidth(500, message), 256);
        popup.drawBackground = PopupBackground(animations_[1]);
        popup.message = message;
        popup.primaryLabel = "OK";
        popup.onPrimary = close;
        popup.onClose = close;
        popup.onOpen = redraw;
        ui::Popup::Draw(popup);
    }
    if (state_->cancel_popup) {
        ui::PopupOptions popup;
        popup.name = "Close popup";
        popup.window = &closePopupWindow_;
        popup.drawBackground = PopupBackground(animations_[2]);
        popup.message = "Вы уверены, что хотите прервать установку\nзенкарда?";
        popup.size = ImVec2(PopupWidth(popup.size.x, popup.message), popup.size.y);
        popup.primaryLabel = "Отмена";
        popup.secondaryLabel = "Прервать";
        popup.onPrimary = [this] { queuer_.Emit<events::CancelInstallDecision<false>>(); };
        popup.onSecondary = [this] { queuer_.Emit<events::CancelInstallDecision<true>>(); };
        popup.onClose = popup.onPrimary;
        popup.onOpen = redraw;
        ui::Popup::Draw(popup);
    }
}

}  // namespace ovra::zenkard
