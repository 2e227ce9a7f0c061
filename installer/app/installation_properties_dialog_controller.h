// The controller of the installer window in the window modes (FULL_INSTALL, DO_UPDATE,
// ASK_UPDATE): the only writer of the window's state. Each user action and each pipeline
// status event changes a few fields and asks the window to redraw; user decisions become
// the events the pipeline and the application wait for.
#pragma once

#include <optional>
#include <string>

#include "installer/app/app_context.h"
#include "installer/app/controller.h"
#include "installer/app/events.h"
#include "installer/app/exit_codes.h"
#include "installer/app/installation_properties_dialog_state.h"
#include "installer/ui/installation_properties_dialog_view.h"

namespace ovra::zenkard {

class InstallationPropertiesDialogController : public IController {
public:
    // Connects its handlers, picks the start page from the run mode (FULL_INSTALL 0,
    // DO_UPDATE 2, ASK_UPDATE 1, any other 0) and requests a first redraw.
    explicit InstallationPropertiesDialogController(InstallerAppContext& context);
    ~InstallationPropertiesDialogController() override = default;

    void Draw() override { view_.Draw(); }

    const InstallationPropertiesDialogState& State() const { return state_; }

private:
    void ConnectHandlers();
    void Redraw();
    // Ends the run as the finished or the failure page's close does.
    void CloseOutcomePage();

    InstallerAppContext& context_;
    EventConnector connector_;
    InstallationPropertiesDialogState state_;
    EventSystem& eventSystem_;
    InstallationPropertiesDialogView view_;
    // The update offer was cancelled before its waiting stage asked for the page.
    bool declinePending_ = false;
    // No page can be seen or closed any more.
    bool displayLost_ = false;
    // The run was asked to end.
    bool closeRequested_ = false;
};

// The failure page's texts for an error code; none for 0 and unknown codes. `reason` (UTF-8)
// is shown with PackageManagerRefused (the package manager's) and NoLauncher (the trust
// rules' refusal of the program), in lines of the page's width (PageTextLines).
std::optional<ErrorTexts> GetErrorTexts(InstallerErrorCode code, const std::string& reason = {});

// `path` joined with the product folder `folder` unless its last element (a trailing
// separator ignored) already is that folder, compared case-sensitively; no value for an
// empty path or when nothing is to be appended. Paths are UTF-8.
std::optional<std::string> AppendProductFolder(const std::string& path, const std::wstring& folder);

// The addresses the window's links open.
extern const char kLicenseAgreementUrl[];
extern const char kPersonalDataPolicyUrl[];
extern const char kFirstStartHelpUrl[];

}  // namespace ovra::zenkard
