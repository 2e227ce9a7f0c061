/*
 * Constructors of controllers that start no pipeline: the self-update and launcher ones connect
 * the closing of the run and then call FinishWithoutPipeline, while the two update ones only call
 * FailWithoutPipeline.
 */
#include "installer/controllers/pipeline_controllers.h"

#include "installer/app/events.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

SelfUpdatePipelineController::SelfUpdatePipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context, L"SelfUpdatePipeline ") {
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

UpdatePipelineController::UpdatePipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context, L"UpdatePipeline ") {
    FailWithoutPipeline(__PRETTY_FUNCTION__);
}

LauncherPipelineController::LauncherPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context, L"LauncherPipeline ") {
    EventSystem& bus = context_.GetEventSystem();
    // Connected before FinishWithoutPipeline, so that a status::Done from there on is turned into
    // Finished: 0 when ok, 1 otherwise.
    connector_.Connect<status::Done>(
        [&bus](const status::Done& e) { bus.Emit<status::Finished>(e.ok ? 0 : 1); });
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

UpdateWindowPipelineController::UpdateWindowPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context, L"UpdateWindowPipeline ") {
    FailWithoutPipeline(__PRETTY_FUNCTION__);
}

}  // namespace ovra::zenkard
