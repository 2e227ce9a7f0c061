#include "installer/controllers/pipeline_controllers.h"

#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

FullInstallerPipelineController::FullInstallerPipelineController(InstallerAppContext& context)
    : PipelineControllerBase(context, L"FullInstallerPipeline ") {
    FailWithoutPipeline(__PRETTY_FUNCTION__);
}

PortableInstallerPipelineController::PortableInstallerPipelineController(
    InstallerAppContext& context)
    : PipelineControllerBase(context, L"PortableInstallerPipeline ") {
    CloseOnFinished();
    FinishWithoutPipeline(__PRETTY_FUNCTION__);
}

}  // namespace ovra::zenkard
