// The moves of the installing stages of the window modes (FULL_INSTALL, DO_UPDATE), which
// give way to the run's cancel. Before the deployment began the window has ended the run
// already: the pipeline only stops at the next stage boundary. Once the deployment began
// (RunCancel::MustFinish) the window waits for the pipeline: the deployment ends, the
// deployed folder gets its maintenance copy (the one prepared for it renamed into place),
// and the run then ends with an
// exit code that says what is installed: kUpdateDeployedExitCode with the new version in
// place, kInstallationCancelledExitCode when the deployment failed and nothing changed.
#pragma once

#include <optional>

#include "installer/app/app_context.h"
#include "installer/controllers/common_stage_functions.h"

namespace ovra::zenkard {

class InstallMoves : public StageMoves {
public:
    InstallMoves(InstallerAppContext& app, PipelineContext& state) : StageMoves(state), app_(app) {}

    // Ends the run when it was cancelled; true then.
    bool StoppedByCancel(const pipeline::PipelineView& view);

    void Next(const pipeline::PipelineView& view) override;
    // Stores `code` (when given) and reports the failure, unless the run was cancelled.
    void Fail(const pipeline::PipelineView& view,
              std::optional<InstallerErrorCode> code = std::nullopt) override;

private:
    InstallerAppContext& app_;
};

// The error handler's report of a failed run: status::Done with the deployed flag, after a
// log line that names what is installed when the failure came after the deployment.
void ReportFailedInstall(EventSystem& bus, PipelineContext& state);

}  // namespace ovra::zenkard
