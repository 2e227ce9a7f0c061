// The common base of the run modes' pipeline controllers: owns the controller's event
// connections, the coroutine invoker that runs the stages, the pipeline, the state its
// stages share, an HTTP client and an archive opener. A controller constructor builds the
// base first, then its stages and pipeline, installs the pipeline and starts it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "installer/app/app_context.h"
#include "installer/app/controller.h"
#include "installer/app/event_system.h"
#include "installer/platform/archive_reader.h"
#include "libs/installer/implementation/stages/http_client.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_context.h"
#include "libs/pipeline/pipeline/stage.h"

namespace ovra::zenkard {

class PipelineControllerBase : public IController {
public:
    // `coroutineName` starts the coroutine log lines: the pipeline's name and a blank.
    // Without a client the controller makes the installer's own; tests hand in one that
    // reaches a local server.
    PipelineControllerBase(InstallerAppContext& context, std::wstring_view coroutineName,
                           std::unique_ptr<IHttpClient> client = nullptr);
    // Stops a suspended stage first, while everything its frames refer to still exists.
    ~PipelineControllerBase() override;
    PipelineControllerBase(const PipelineControllerBase&) = delete;
    PipelineControllerBase& operator=(const PipelineControllerBase&) = delete;

    // Pipeline controllers draw nothing.
    void Draw() override {}

protected:
    // The console modes' end of a run: status::Finished becomes events::ShouldClose with
    // the pipeline's exit code.
    void CloseOnFinished();

    // Stores the pipeline and starts it. `onException` runs when a do-function's exception
    // closes the pipeline, which neither the error handler nor the last stage sees.
    template <class TPipeline>
    void StartPipeline(std::unique_ptr<TPipeline> pipeline, std::function<void()> onException) {
        pipeline->SetExceptionHandler(std::move(onException));
        pipeline_.reset();
        pipeline_ = std::move(pipeline);
        pipeline_->Start();
    }

    // For console modes: an exception that closed the pipeline ends the run with 1.
    std::function<void()> FinishOnException();
    // For window modes: an exception that closed the pipeline shows the failure page, with
    // the texts of the stored error code, or of `fallback` when none was stored.
    std::function<void()> FailOnException(InstallerErrorCode fallback);

    InstallerAppContext& context_;
    EventConnector connector_;
    const std::wstring coroutineName_;  // the invoker keeps a view of it
    PipelineExecutionCoroutinePolicy execution_;
    std::unique_ptr<pipeline::IPipeline> pipeline_;
    PipelineContext pipeline_context_;
    std::unique_ptr<IHttpClient> client_;
    std::unique_ptr<IArchiveOpener> archive_opener_;
};

}  // namespace ovra::zenkard
