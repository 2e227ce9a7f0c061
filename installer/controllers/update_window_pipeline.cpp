// ASK_UPDATE: shows the installed and the server's version on the update-offer page and
// waits for the user. Accepted: the installer starts itself again in a maintenance mode.
// Declined: the installed application starts as after an update. Both end with 0; a
// failure shows the failure page.
//
// The offer may be declined before it is shown, by a confirmed close while the server's
// documents load: the declined road needs only the schema, so it starts as soon as the
// schema is known, and the version document, whatever becomes of it, is no longer waited
// for. A failure after a decline shows what failed: a schema that never came the server's
// failure, since without it the installed application cannot be found; anything later the
// application's start.
#include <memory>
#include <optional>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/installed_executable.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/app_run_args.h"
#include "libs/installer/implementation/stages/current_executable.h"
#include "libs/installer/implementation/stages/installer_run_args.h"
#include "libs/installer/implementation/stages/remote_schema.h"
#include "libs/installer/implementation/stages/remote_version.h"
#include "libs/installer/implementation/stages/schema_file_selection.h"
#include "libs/installer/implementation/stages/set_real_install_path.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/installer/implementation/stages/user_preferences_stages.h"
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::MakeDefaultStage;
using pipeline::MakeStage;
using pipeline::PipelineView;
using pipeline::StageReference;

UpdateWindowPipelineController::UpdateWindowPipelineController(InstallerAppContext& context,
                                                               std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"UpdateWindowPipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    InstallerAppContext& app = context_;
    EventSystem& bus = context_.GetEventSystem();
    const CommonStageFunctions common(app, state);
    // The window confirms a close of the offer with this event, whenever it comes.
    connector_.Connect<events::CancelInstallDecision<true>>(
        [this](const events::CancelInstallDecision<true>&) { declined_ = true; });

    auto pipeline = pipeline::MakePipeline(
        L"UpdateWindowPipeline", execution_,
        // 0: the failure page shows the texts of the stored error code.
        MakeStage<ErrorHandler>(MakeErrorHandlerDo([this, &bus] {
            bus.Emit<status::Done>(false, FailureCode(), false, pipeline_context_.error_reason);
        })),
        // 1
        MakeDefaultStage<DefaultUserPreferences>(app, state),
        // 2
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        // 3
        MakeStage<GetSchema>(common.GetSchemaDo(), app, *client_),
        // 4
        MakeStage<SelectSchemaFileFullInstall>(
            common.SelectSchemaFileDo<SelectSchemaFileFullInstall>(L"Unable select proper schema"),
            std::as_const(state)),
        // 5
        MakeStage<GetLocalVersion>([&bus, &state](GetLocalVersion&, const PipelineView& view) {
            ZK_LOG_DEBUG(L"Local target version %1%", state.local_version.ToString());
            bus.Emit<status::LocalVersion>(state.local_version);
            view.pipeline->Next();
        }),
        // 6: a decline ends the wait for the version, which the declined road does not need.
        MakeStage<GetRemoteVersion>(
            [this, &bus, &state](GetRemoteVersion& stage, const PipelineView& view) {
                if (declined_) {
                    ZK_LOG_INFO(
                        L"Update offer declined while the schema loaded: the version is "
                        L"not asked for");
                    view.pipeline->MoveTo(StageReference::To<SetRealInstallPath>());
                    return;
                }
                auto version =
                    stage.DoUnless<events::CancelInstallDecision<true>>(state.version_url);
                if (version.index() == 2) {
                    ZK_LOG_INFO(
                        L"Update offer declined while the version loaded: no longer "
                        L"waiting for it");
                    view.pipeline->MoveTo(StageReference::To<SetRealInstallPath>());
                    return;
                }
                if (version.index() == 1) {
                    // The failure page says the server could not be reached, as for the
                    // schema.
                    FailStage(state, view, nullptr, InstallerErrorCode::SchemaNotObtained);
                    return;
                }
                state.remote_version = std::get<0>(version);
                bus.Emit<status::RemoteVersion>(state.remote_version);
                view.pipeline->Next();
            },
            app, *client_),
        // 7: the page's own choices are not used; only whether the user accepted counts.
        MakeStage<WaitUserPreferences>(
            [](WaitUserPreferences& stage, const PipelineView& view) {
                if (stage.Do(UserPreferences{InstallerTarget::KvetAdmin, ""})) {
                    view.pipeline->MoveTo(StageReference::To<GetCurrentExecutable>());
                } else {
                    view.pipeline->MoveTo(StageReference::To<SetRealInstallPath>());
                }
            },
            app),
        // 8: declined from here on. A failure on this road means the installed application
        // cannot be started, and the failure page says so.
        MakeStage<SetRealInstallPath>(
            [&state](SetRealInstallPath& stage, const PipelineView& view) {
                if (!stage.Do()) {
                    FailStage(state, view, nullptr, InstallerErrorCode::NoLauncher);
                    return;
                }
                view.pipeline->Next();
            },
            state),
        // 9
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                std::wstring refusal;
                std::optional<ExecutablePaths> exe =
                    FindExecutableInTree(stage, state.installed_path, &refusal);
                if (!exe) {
                    KeepStartRefusal(state, refusal);
                    FailStage(state, view, L"Unable to find exe path",
                              InstallerErrorCode::NoLauncher);
                    return;
                }
                state.executable_paths = std::move(*exe);
                view.pipeline->Next();
            },
            std::as_const(state)),
        // 10
        MakeStage<SetupUpdatedAppRunArgs>(
            [&state](SetupUpdatedAppRunArgs& stage, const PipelineView& view) {
                if (!stage.Do()) {
                    FailStage(state, view, L"Unable to setup app args",
                              InstallerErrorCode::NoLauncher);
                    return;
                }
                view.pipeline->Next();
            },
            app, state),
        // 11
        MakeStage<SelectAppLauncher>([&state](SelectAppLauncher& stage, const PipelineView& view) {
            state.app_launcher = stage.Do();
            if (!state.app_launcher) {
                FailStage(state, view, L"Select app launcher error",
                          InstallerErrorCode::NoLauncher);
                return;
            }
            view.pipeline->MoveTo(StageReference::To<RunApp>());
        }),
        // 12: accepted from here on.
        MakeStage<GetCurrentExecutable>(
            [&state](GetCurrentExecutable& stage, const PipelineView& view) {
                std::optional<ExecutablePaths> exe = stage.Do();
                if (!exe) {
                    FailStage(state, view, L"Unable get current executable paths",
                              InstallerErrorCode::NoLauncher);
                    return;
                }
                state.executable_paths = std::move(*exe);
                view.pipeline->Next();
            },
            app, state),
        // 13
        MakeStage<HandleOldMaintenanceArgs>(
            [](HandleOldMaintenanceArgs& stage, const PipelineView& view) {
                stage.Do();
                view.pipeline->Next();
            },
            state),
        // 14
        MakeStage<SelectSelfUpdateAppLauncher>(
            [&state](SelectSelfUpdateAppLauncher& stage, const PipelineView& view) {
                state.app_launcher = stage.Do(state.temp_folder.Get());
                if (!state.app_launcher) {
                    FailStage(state, view, L"Unable to select app launcher",
                              InstallerErrorCode::NoLauncher);
                    return;
                }
                view.pipeline->Next();
            }),
        // 15
        MakeDefaultStage<SetupInstallerArgs>(app, state),
        // 16: both roads.
        MakeStage<RunApp>([&state](RunApp& stage, const PipelineView& view) {
            if (!stage.Do(state.app_launcher, state.executable_paths.value().run_path,
                          state.run_args)) {
                FailStage(state, view, L"Run application error", InstallerErrorCode::NoLauncher);
                return;
            }
            // The started program owns what is listed there now.
            state.launch_cleanup.Disarm();
            view.pipeline->Next();
        }),
        // 17
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), [this] {
        context_.GetEventQueuer().Emit<status::Done>(false, FailureCode(), false,
                                                     pipeline_context_.error_reason);
    });
}

InstallerErrorCode UpdateWindowPipelineController::FailureCode() const {
    if (pipeline_context_.error_code != InstallerErrorCode::None) {
        return pipeline_context_.error_code;
    }
    // A stage left by an exception stored nothing: those that may throw find, prepare and
    // start a program.
    return InstallerErrorCode::NoLauncher;
}

}  // namespace ovra::zenkard
