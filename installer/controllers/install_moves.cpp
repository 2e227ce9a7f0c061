#include "installer/controllers/install_moves.h"

#include "installer/app/exit_codes.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {
namespace {

// What the deployment put in place, as the log names it: the version the package manager
// gave (the one on the server is never asked for by these modes), or that it is not known.
std::wstring InstalledVersionText(const PipelineContext& state) {
    if (state.installed_version.empty()) return L"a version not known";
    const std::string& version = state.installed_version;
    return L"version " +
           DecodeToWString(BinaryStringView(version.data(), version.size()), Encoding::UTF8);
}

}  // namespace

bool InstallMoves::StoppedByCancel(const pipeline::PipelineView& view) {
    if (!app_.cancel.Requested()) return false;
    view.pipeline->Close();
    if (!app_.cancel.MustFinish()) {
        // The window ended the run when the user confirmed.
        ZK_LOG_WARNING(L"Installation cancelled by the user, stopping");
        return true;
    }
    // Whatever was prepared and not renamed into place goes; the copy in place stays.
    state_.prepared_updater.reset();
    int code = kInstallationCancelledExitCode;
    if (state_.installed_path) {
        code = kUpdateDeployedExitCode;
        ZK_LOG_WARNING(L"Installation cancelled by the user after its deployment: %1% is "
                       L"installed in %2%, exit code %3%",
                       InstalledVersionText(state_), PathToWide(*state_.installed_path), code);
    } else {
        ZK_LOG_WARNING(L"Installation cancelled by the user, its deployment failed: nothing "
                       L"changed, exit code %1%",
                       code);
    }
    app_.GetEventSystem().Emit<status::Finished>(code);
    return true;
}

void InstallMoves::Next(const pipeline::PipelineView& view) {
    // A deployment that is done gets its maintenance copy first (prepared before it, only a
    // rename is left), so that the new version has a copy that runs.
    const bool injectionPending = state_.installed_path && !state_.updater_injected;
    if (!injectionPending && StoppedByCancel(view)) return;
    StageMoves::Next(view);
}

void InstallMoves::Fail(const pipeline::PipelineView& view,
                        std::optional<InstallerErrorCode> code) {
    if (StoppedByCancel(view)) return;
    StageMoves::Fail(view, code);
}

void ReportFailedInstall(EventSystem& bus, PipelineContext& state) {
    // What was prepared and not renamed into place goes now; the copy in place stays.
    state.prepared_updater.reset();
    if (state.installed_path) {
        ZK_LOG_ERROR(L"The run failed after its deployment: %1% is installed in %2%",
                     InstalledVersionText(state), PathToWide(*state.installed_path));
    }
    // Deployed, the new version is in place with a maintenance copy that runs (the new one,
    // or the one before when the new one could not be renamed into place).
    bus.Emit<status::Done>(false, state.error_code, state.installed_path.has_value(),
                           state.error_reason);
}

}  // namespace ovra::zenkard
