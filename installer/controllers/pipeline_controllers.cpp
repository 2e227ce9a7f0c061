#include "installer/controllers/pipeline_controllers.h"

#include "installer/app/events.h"

namespace ovra::zenkard {

void PipelineControllerBase::CloseOnFinished() {
    EventSystem& bus = context_.GetEventSystem();
    connector_.Connect<status::Finished>(
        [&bus](const status::Finished& e) { bus.Emit<events::ShouldClose>(e.code); });
}

FullInstallerPipelineController::FullInstallerPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {}

PortableInstallerPipelineController::PortableInstallerPipelineController(
    InstallerAppContext& context)
    : PipelineControllerBase(context) {
    CloseOnFinished();
}

UpdateCheckPipelineController::UpdateCheckPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    CloseOnFinished();
}

SelfUpdatePipelineController::SelfUpdatePipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    CloseOnFinished();
}

UpdatePipelineController::UpdatePipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {}

LauncherPipelineController::LauncherPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {
    EventSystem& bus = context_.GetEventSystem();
    connector_.Connect<status::Done>(
        [&bus](const status::Done& e) { bus.Emit<status::Finished>(e.ok ? 0 : 1); });
    CloseOnFinished();
}

UpdateWindowPipelineController::UpdateWindowPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context) {}

}  // namespace ovra::zenkard
