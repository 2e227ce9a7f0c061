#include "libs/pipeline/pipeline/pipeline_controller_base.h"

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/app/startup.h"
#include "libs/installer/implementation/stages/ovra_http_client.h"

namespace ovra::zenkard {

PipelineControllerBase::PipelineControllerBase(InstallerAppContext& context,
                                               std::wstring_view coroutineName,
                                               std::unique_ptr<IHttpClient> client)
    : context_(context),
      connector_(context.GetEventSystem()),
      coroutineName_(coroutineName),
      execution_(context, coroutineName_),
      client_(client ? std::move(client) : std::make_unique<OvraHttpClient>()),
      archive_opener_(std::make_unique<LibArchiveOpener>()) {
    FillPipelineContext(pipeline_context_, context.options, kInstallerVersion);
}

PipelineControllerBase::~PipelineControllerBase() {
    // Unwinding a suspended stage runs destructors of its locals, which may refer to the
    // pipeline context or the client: stop it before those go.
    execution_.invoker.Stop();
}

void PipelineControllerBase::CloseOnFinished() {
    EventSystem& bus = context_.GetEventSystem();
    connector_.Connect<status::Finished>(
        [&bus](const status::Finished& e) { bus.Emit<events::ShouldClose>(e.code); });
}

std::function<void()> PipelineControllerBase::FinishOnException() {
    // Queued: the handler runs inside the failing stage's error path.
    return [this] { context_.GetEventQueuer().Emit<status::Finished>(1); };
}

std::function<void()> PipelineControllerBase::FailOnException(InstallerErrorCode fallback) {
    return [this, fallback] {
        const InstallerErrorCode stored = pipeline_context_.error_code;
        context_.GetEventQueuer().Emit<status::Done>(
            false, stored != InstallerErrorCode::None ? stored : fallback, false,
            pipeline_context_.error_reason);
    };
}

}  // namespace ovra::zenkard
