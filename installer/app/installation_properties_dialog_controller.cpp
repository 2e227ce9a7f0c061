#include "installer/app/installation_properties_dialog_controller.h"

#include <algorithm>
#include <boost/filesystem/path.hpp>

#include "base/text/scope_guard.h"
#include "installer/app/log_lines.h"
#include "installer/app/open_in_default_application.h"
#include "installer/app/page_text_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;
using State = InstallationPropertiesDialogState;

const char kLicenseAgreementUrl[] = "https://kvetadmin.example/legal/license-agreement";
const char kPersonalDataPolicyUrl[] = "https://kvetadmin.example/legal/personal-data-policy";
const char kFirstStartHelpUrl[] = "https://kvetadmin.example/help/first-start";

namespace {

// The package manager's reason stands beside the failure page's picture: in lines as wide
// as the page's own texts, no lower than the picture's top.
constexpr std::size_t kReasonLineChars = 44;
constexpr std::size_t kReasonLines = 3;
// Why the trust rules refused to start the application names paths and accounts: it takes
// more lines of that width, which end above the page's button.
constexpr std::size_t kRefusalLines = 8;

// The UTF-8 path as the file system spells it: invalid bytes become '.'.
std::string ReEncodePath(const std::string& utf8) {
    const std::wstring wide = DecodeToWString(BinaryStringView(utf8), Encoding::UTF8);
    return WideToPath(wide).string();
}

std::wstring OneLine(const std::string& utf8) {
    std::wstring text = DecodeToWString(BinaryStringView(utf8), Encoding::UTF8);
    std::replace(text.begin(), text.end(), L'\n', L' ');
    return text;
}

int32_t StartPage(const InstallerProgramOptionsData& options) {
    if (!options.mode.value) return State::Preferences;
    switch (*options.mode.value) {
        case InstallerMode::DO_UPDATE:
            return State::Progress;
        case InstallerMode::ASK_UPDATE:
            return State::UpdateOffer;
        default:
            return State::Preferences;
    }
}

}  // namespace

std::optional<ErrorTexts> GetErrorTexts(InstallerErrorCode code, const std::string& reason) {
    switch (code) {
        case InstallerErrorCode::SchemaNotObtained:
            return ErrorTexts{
                "Не удалось установить Kvet Admin", "Ошибка скачивания",
                "Не удалось связаться с сервером, проверьте соединение\nс интернетом"};
        case InstallerErrorCode::NoDeployer:
            return ErrorTexts{"Не удалось установить Kvet Admin", "Ошибка распаковки",
                              "Архив поврежден, проверьте настройки антивируса\nили обратитесь в "
                              "техподдержку Корвел"};
        case InstallerErrorCode::DeploymentFailed:
            return ErrorTexts{"Не удалось установить Kvet Admin", "Ошибка записи данных",
                              "Недостаточно места на диске или диск поврежден"};
        case InstallerErrorCode::NoLauncher:
            // Refused by the trust rules: what the administrator has to change is the reason.
            return ErrorTexts{
                "Не удалось запустить Kvet Admin", "Ошибка запуска",
                reason.empty()
                    ? std::string("Не удалось запустить установленное приложение,\nпроверьте "
                                  "настройки антивируса")
                    : "Установленное приложение не запущено:\n" +
                          PageTextLines(reason, kReasonLineChars, kRefusalLines)};
        case InstallerErrorCode::PackageManagerRefused:
            // Neither the disk nor the archive is at fault: the system said no, and why.
            return ErrorTexts{"Не удалось установить Kvet Admin", "Ошибка установки пакета",
                              reason.empty()
                                  ? std::string("Системный менеджер пакетов отклонил пакет")
                                  : "Системный менеджер пакетов отклонил пакет:\n" +
                                        PageTextLines(reason, kReasonLineChars, kReasonLines)};
        default:
            return std::nullopt;
    }
}

std::optional<std::string> AppendProductFolder(const std::string& path,
                                               const std::wstring& folder) {
    if (path.empty()) return std::nullopt;
    const fs::path folderName = WideToPath(folder);
    const fs::path full(path);
    fs::path last = full.filename();
    if (last.empty() || last == ".") last = full.parent_path().filename();
    if (last == folderName) return std::nullopt;
    return (full / folderName).string();
}

InstallationPropertiesDialogController::InstallationPropertiesDialogController(
    InstallerAppContext& context)
    : context_(context),
      connector_(context.GetEventSystem()),
      eventSystem_(context.GetEventSystem()),
      view_(context.GetEventQueuer(), context.guiContext, &state_) {
    ConnectHandlers();
    state_.form_enabled = true;
    state_.page = StartPage(context_.options);
    Redraw();
}

void InstallationPropertiesDialogController::Redraw() {
    eventSystem_.Emit<Events::System::RedrawUiEvent>();
}

void InstallationPropertiesDialogController::CloseOutcomePage() {
    if (state_.page == State::Failure) {
        // A run that failed must not look successful to whoever started it.
        eventSystem_.Emit<events::ShouldClose>(state_.deployed ? kUpdateDeployedExitCode
                                                               : kFailedRunExitCode);
    } else {
        eventSystem_.Emit<events::ShouldClose>();
    }
}

void InstallationPropertiesDialogController::ConnectHandlers() {
    EventConnector& c = connector_;
    EventSystem& bus = eventSystem_;

    c.Connect<events::SetInstallType>([this](const events::SetInstallType& e) {
        state_.full_install = e.full;
        Redraw();
    });
    c.Connect<events::SetInstallPath>([this](const events::SetInstallPath& e) {
        auto redraw = ovra::CreateScopeExitAction([this] { Redraw(); });
        state_.install_path = e.path;
        if (std::optional<std::string> withFolder =
                AppendProductFolder(ReEncodePath(state_.install_path), ClientAppName)) {
            state_.install_path = std::move(*withFolder);
        }
        state_.path_buffer_dirty = true;
    });
    c.Connect<events::InstallPathBufferUpdated>([this](const events::InstallPathBufferUpdated&) {
        state_.path_buffer_dirty = false;
        Redraw();
    });
    c.Connect<events::ActiveInputField>([this](const events::ActiveInputField& e) {
        state_.path_input_active = e.active;
        Redraw();
    });
    c.Connect<events::StartInstallClicked>([this, &bus](const events::StartInstallClicked&) {
        auto redraw = ovra::CreateScopeExitAction([this] { Redraw(); });
        state_.page = State::Progress;
        state_.progress = 0;
        UserPreferences preferences;
        preferences.install_type =
            state_.full_install ? InstallerTarget::KvetAdminOperator : InstallerTarget::KvetAdmin;
        preferences.install_path = ReEncodePath(state_.install_path);
        bus.Emit<events::StartInstall>(std::move(preferences));
    });
    c.Connect<events::CancelInstallClicked>([this](const events::CancelInstallClicked&) {
        // The run already ends as soon as the installation under way has; a hidden window
        // was closed already (a declined offer goes its way), and a close that reached it
        // before it went has nothing left to ask.
        if (state_.finishing || !state_.visible) return;
        if (state_.page == State::Finished || state_.page == State::Failure) {
            CloseOutcomePage();
        } else {
            state_.cancel_popup = true;
        }
        Redraw();
    });
    // The window's own close request is the view's close action.
    c.Connect<Events::System::WindowCloseRequest>(
        [&bus](const Events::System::WindowCloseRequest&) {
            bus.Emit<events::CancelInstallClicked>();
        });
    // Without a display nobody can answer the cancel question: the run ends as a confirmed
    // cancel ends it, and the finished and failure pages close as their close action does.
    c.Connect<Events::System::DisplayLost>([this, &bus](const Events::System::DisplayLost&) {
        displayLost_ = true;
        if (state_.page == State::Finished || state_.page == State::Failure) {
            bus.Emit<events::CancelInstallClicked>();
        } else {
            bus.Emit<events::CancelInstallDecision<true>>();
        }
    });
    c.Connect<events::CancelInstallDecision<false>>(
        [this](const events::CancelInstallDecision<false>&) {
            state_.cancel_popup = false;
            Redraw();
        });
    // The one way a run is cancelled, by the user's confirmation or on the window's behalf.
    c.Connect<events::CancelInstallDecision<true>>(
        [this, &bus](const events::CancelInstallDecision<true>&) {
            auto redraw = ovra::CreateScopeExitAction([this] { Redraw(); });
            state_.cancel_popup = false;
            // On the update offer the waiting stage decides what a cancel means: a declined
            // offer, which still starts the installed application. The stage listens from
            // its request for the page's preferences on; a cancel that came earlier is kept
            // and passed on as the request arrives. One that meets the stage as it starts to
            // listen reaches it at once, and the one passed on then finds nobody waiting.
            if (state_.page == State::UpdateOffer) {
                if (!state_.preferences_received) {
                    ZK_LOG_INFO(
                        L"Update offer cancelled before it was shown: declined as "
                        L"soon as it is asked");
                    declinePending_ = true;
                }
                state_.visible = false;
                return;
            }
            if (state_.page == State::Progress) {
                // A wait for the application folder's lock ends now.
                context_.cancel.Request();
                if (context_.cancel.MustFinish()) {
                    // rpm's transaction is never left to itself: the window stays and says
                    // so, and the pipeline ends the run when the installation has ended, with
                    // the exit code of what is installed.
                    ZK_LOG_WARNING(
                        L"Cancel confirmed while installing: finishing the "
                        L"installation under way first");
                    state_.finishing = true;
                    return;
                }
                // Nothing was changed yet: the installation stops where it is.
                bus.Emit<events::ShouldClose>(kInstallationCancelledExitCode);
            } else if (state_.page == State::Failure) {
                CloseOutcomePage();
            } else {
                bus.Emit<events::ShouldClose>();
            }
            state_.visible = false;
        });
    c.Connect<events::LicenseAgreementClickedEvent>(
        [](const events::LicenseAgreementClickedEvent&) {
            OpenInDefaultApplication(kLicenseAgreementUrl);
        });
    c.Connect<events::PersonalDataClickedEvent>([](const events::PersonalDataClickedEvent&) {
        OpenInDefaultApplication(kPersonalDataPolicyUrl);
    });
    c.Connect<events::WhatReadClickedEvent>(
        [](const events::WhatReadClickedEvent&) { OpenInDefaultApplication(kFirstStartHelpUrl); });
    c.Connect<events::SetPreferences>([this, &bus](const events::SetPreferences& e) {
        auto redraw = ovra::CreateScopeExitAction([this] { Redraw(); });
        state_.full_install = e.preferences.install_type == InstallerTarget::KvetAdminOperator;
        state_.install_path = e.preferences.install_path;
        state_.path_buffer_dirty = true;
        state_.preferences_received = true;
        if (declinePending_) {
            // The waiting stage listens now (it connected before asking).
            declinePending_ = false;
            bus.Emit<events::CancelInstallDecision<true>>();
        }
    });
    c.Connect<PreferenceIssues>([this](const PreferenceIssues& e) {
        state_.path_issue = e.issue;
        state_.page = State::Preferences;
        Redraw();
    });
    c.Connect<events::PathIssuePopupClose>([this](const events::PathIssuePopupClose&) {
        state_.path_issue = 0;
        Redraw();
    });
    c.Connect<status::RemoteVersion>([this](const status::RemoteVersion& e) {
        state_.remote_version = e.version;
        Redraw();
    });
    c.Connect<status::LocalVersion>([this](const status::LocalVersion& e) {
        state_.local_version = e.version;
        Redraw();
    });
    c.Connect<status::Progress>([this](const status::Progress& e) {
        state_.progress = e.percent;
        state_.page = State::Progress;
        Redraw();
    });
    c.Connect<status::Done>([this](const status::Done& e) {
        state_.success = e.ok;
        state_.deployed = !e.ok && e.deployed;
        state_.page = e.ok ? State::Finished : State::Failure;
        state_.error_texts = GetErrorTexts(e.code, e.reason);
        // What the user was told goes with the run's log, which support reads.
        if (state_.error_texts) {
            ZK_LOG_INFO(L"Failure page: %1%. %2%. %3%", OneLine(state_.error_texts->title),
                        OneLine(state_.error_texts->subtitle),
                        OneLine(state_.error_texts->description));
        }
        // The question belonged to the page that is gone: the outcome page closes at once.
        state_.cancel_popup = false;
        // A declined update offer hid the window and left the run to its pipeline: what
        // came of it is shown.
        state_.visible = true;
        Redraw();
        // Nobody can see the page, nor close it: the run ends as its close ends it, unless
        // it was asked to end already.
        if (displayLost_ && !closeRequested_) CloseOutcomePage();
    });
    c.Connect<events::ShouldClose>([this](const events::ShouldClose&) { closeRequested_ = true; });
    c.Connect<status::Finished>(
        [&bus](const status::Finished& e) { bus.Emit<events::ShouldClose>(e.code); });
    c.Connect<events::FinishInstallClicked>([&bus](const events::FinishInstallClicked&) {
        bus.Emit<events::RunInstalledApplication>();
    });
}

}  // namespace ovra::zenkard
