// The installer's event types: plain structures raised through the EventSystem, built by
// aggregate initialisation from the arguments of an emission (members not given are zero).
//
//   eventSystem.Emit<status::Done>(false, InstallerErrorCode::DeploymentFailed);
//   queuer.Emit<events::SetInstallType>(true);    // from another thread
//
// `events` holds the user's actions, `status` the pipeline's progress and
// `Events::System` the application-wide events.
#pragma once

#include <cstdint>
#include <string>

#include "installer/app/application_version.h"
#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// The exit code a pipeline ends with.
using InstallerExitCode = int32_t;

// Why a pipeline failed; selects the texts of the failure page.
enum class InstallerErrorCode : int32_t {
    None = 0,
    SchemaNotObtained = 1,
    NoDeployer = 2,
    DeploymentFailed = 3,
    NoLauncher = 4,
    // The system's package manager refused the package (Done's `reason` says why).
    PackageManagerRefused = 5,
};

// The user's choice on the preferences page.
struct UserPreferences {
    InstallerTarget install_type = InstallerTarget::KvetAdmin;  // 1 full, 0 simple version
    std::string install_path;                                   // UTF-8
};

// The chosen install path failed its check: 0 none, 1 no rights, 2 path missing or
// unreachable.
struct PreferenceIssues {
    enum : int { NO_WRITE_PERMISSION = 1, PATH_NOT_AVAILABLE = 2 };
    int issue;
};

namespace status {

struct Done {
    bool ok;
    InstallerErrorCode code;
    // A failed update whose new version is already in place, with a maintenance copy that
    // runs: the failure came after the deployment.
    bool deployed;
    // With PackageManagerRefused: the package manager's reason, in its words; with
    // NoLauncher: why the trust rules refused the program, when they did (UTF-8).
    std::string reason;
};
struct Finished {
    InstallerExitCode code;
};
struct Progress {
    int percent;
};
struct LocalVersion {
    ApplicationVersion version;
};
struct RemoteVersion {
    ApplicationVersion version;
};

}  // namespace status

namespace events {

struct ShouldClose {
    int code;
};
struct SetInstallType {
    bool full;
};
struct SetInstallPath {
    std::string path;  // UTF-8
};
struct InstallPathBufferUpdated {};
struct ActiveInputField {
    bool active;
};
struct StartInstallClicked {};
struct StartInstall {
    UserPreferences preferences;
};
struct CancelInstallClicked {};
template <bool Confirmed>
struct CancelInstallDecision {};
struct LicenseAgreementClickedEvent {};
struct PersonalDataClickedEvent {};
struct WhatReadClickedEvent {};
struct SetPreferences {
    UserPreferences preferences;
};
struct PathIssuePopupClose {};
struct FinishInstallClicked {};
struct RunInstalledApplication {};

}  // namespace events

namespace Events::System {

// Ends the application with the exit code.
struct Exit {
    int code;
};
// The view's state has changed.
struct RedrawUiEvent {};
// The window manager asked to close the installer's window (the user's close button on
// the title bar, Alt+F4); posted by the GUI shell from the frame loop.
struct WindowCloseRequest {};
// The connection to the window's display broke: nothing is drawn any more, nobody can answer
// a question; posted by the GUI shell, which then waits for the exit.
struct DisplayLost {};

}  // namespace Events::System

}  // namespace ovra::zenkard
