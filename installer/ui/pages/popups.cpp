// The two popups, decided anew each frame from the dialog state: the install-path problem
// and the cancel question. Every answer is an event for the dialog controller, whose state
// change ends the popup on a later frame.
#include "installer/app/events.h"
#include "installer/app/gui/texture.h"
#include "installer/ui/installation_properties_dialog_view.h"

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
        popup.size = ImVec2(500, 256);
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
