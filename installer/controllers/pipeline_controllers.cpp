#include "installer/controllers/pipeline_controllers.h"

#include "installer/app/events.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

void PipelineControllerBase::CloseOnFinished() {
    EventSystem& bus = context_.GetEventSystem();
    connector_.Connect<status::Finished>(
        [&bus](const status::Finished& e) { bus.Emit<events::ShouldClose>(e.code); });
}

void PipelineControllerBase::FinishWithoutPipeline(const char* site) {
    ZK_LOG_FOR(site, ERROR, L"The pipeline of this mode is not available in this build");
    context_.GetEventQueuer().Emit<status::Finished>(1);
}

void PipelineControllerBase::FailWithoutPipeline(const char* site) {
    ZK_LOG_FOR(site, ERROR, L"The pipeline of this mode is not available in this build");
    context_.GetEventQueuer().Emit<status::Done>(false, InstallerErrorCode::None);
}

FullInstallerPipelineController::FullInstallerPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    FailWithoutPipeline(__PRETTY_FUNCTION__);
}

PortableInstallerPipelineController::PortableInstallerPipelineController(
    InstallerAppContext& context)
    : PipelineControllerBase(context) {
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

UpdateCheckPipelineController::UpdateCheckPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

SelfUpdatePipelineController::SelfUpdatePipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

UpdatePipelineController::UpdatePipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    FailWithoutPipeline(__PRETTY_FUNCTION__);
}

LauncherPipelineController::LauncherPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    EventSystem& bus = context_.GetEventSystem();
    connector_.Connect<status::Done>(
        [&bus](const status::Done& e) { bus.Emit<status::Finished>(e.ok ? 0 : 1); });
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

UpdateWindowPipelineController::UpdateWindowPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    FailWithoutPipeline(__PRETTY_FUNCTION__);
}

}  // namespace ovra::zenkard
