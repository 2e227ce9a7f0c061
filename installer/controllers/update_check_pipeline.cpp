// CHECK_UPDATE: compares the server's version of the target with the one on the command
// line and answers with the exit code alone (42 newer, 0 not newer, 1 not obtained).
#include <memory>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "libs/installer/implementation/stages/remote_version.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/installer/implementation/stages/user_preferences_stages.h"
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::MakeStage;
using pipeline::PipelineView;

// The run begins inside this constructor, so whatever it reads, such as the command line options,
// must be in place before construction, and listeners must already be connected.
UpdateCheckPipelineController::UpdateCheckPipelineController(InstallerAppContext& context,
                                                             std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"MaintenanceInstallerPipeline ", std::move(client)) {
    // Turns the pipeline's status::Finished into the close event carrying the same code. It comes
    // before the start so that no result goes unheard.
    CloseOnFinished();
    PipelineContext& state = pipeline_context_;
    EventSystem& bus = context_.GetEventSystem();
    const CommonStageFunctions common(context_, state);

    // Stages are numbered from 0 in this order, and the log's undo lines use those numbers: the
    // error handler is 0, GetRemoteVersion 4. The handler emits 1 itself, so a failed run never
    // reaches LastStage.
    auto pipeline = pipeline::MakePipeline(
        L"MaintenancePipeline", execution_,
        MakeStage<ErrorHandler>(MakeErrorHandlerDo([&bus] { bus.Emit<status::Finished>(1); })),
        pipeline::MakeDefaultStage<DefaultUserPreferences>(context_, state),
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        MakeStage<GetLocalVersion>([&state](GetLocalVersion&, const PipelineView& view) {
            // Nothing is obtained here: the local version is already in the state, and the stage
            // only logs it.
            ZK_LOG_DEBUG(L"Local target version %1%", state.local_version.ToString());
            view.pipeline->Next();
        }),
        MakeStage<GetRemoteVersion>(
            [&state](GetRemoteVersion& stage, const PipelineView& view) {
                // The address is read when the stage runs, after SetupUrls, and not while the
                // pipeline is being built.
                std::optional<ApplicationVersion> version = stage.Do(state.version_url);
                if (!version) {
                    // Going on without a version would let the comparison answer 0 or 42 from a
                    // value never received.
                    MoveToErrorHandler(view);
                    return;
                }
                state.remote_version = *version;
                view.pipeline->Next();
            },
            context_, *client_),
        MakeStage<CompareVersions>([&state](CompareVersions&, const PipelineView& view) {
            ZK_LOG_DEBUG(L"Compare versions local [%1%] vs remote [%2%]",
                         state.local_version.ToString(), state.remote_version.ToString());
            if (IsNewerVersion(state.remote_version, state.local_version)) {
                ZK_LOG_DEBUG(L"Update needed, proceeding with installation");
                state.exit_code = 42;
            } else {
                ZK_LOG_WARNING(
                    L"Local version same or newer than remote version, nothing to do, exit!");
                state.exit_code = 0;
            }
            // Both answers are normal ends, so 42 also passes through LastStage and not the error
            // handler.
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FinishOnException());
}

}  // namespace ovra::zenkard
