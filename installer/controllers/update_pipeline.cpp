// DO_UPDATE: replaces the installed application by the rpm package the server's schema
// names, with the window's progress and finish pages, and starts the new version when the
// user presses the finish page's button. The window's controller ends the run: a failure
// closed on the failure page ends it with 1 while the old version stays installed, with
// kUpdateDeployedExitCode once the new version is in place. A cancel the user confirms ends
// the run at once before the deployment and with it once it began (InstallMoves).
#include <memory>
#include <optional>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/install_moves.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/app_run_args.h"
#include "libs/installer/implementation/stages/deploy_to_dst_path.h"
#include "libs/installer/implementation/stages/deployer_selection.h"
#include "libs/installer/implementation/stages/inject_new_updater.h"
#include "libs/installer/implementation/stages/package_download.h"
#include "libs/installer/implementation/stages/remote_schema.h"
#include "libs/installer/implementation/stages/schema_file_selection.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/installer/implementation/stages/user_preferences_stages.h"
#include "libs/pipeline/pipeline/co_awaiter.h"
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::MakeStage;
using pipeline::PipelineView;

UpdatePipelineController::UpdatePipelineController(InstallerAppContext& context,
                                                   std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"UpdatePipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    InstallerAppContext& app = context_;
    EventSystem& bus = context_.GetEventSystem();
    auto moves = std::make_shared<InstallMoves>(app, state);
    const CommonStageFunctions common(app, state, moves);

    auto pipeline = pipeline::MakePipeline(
        L"UpdatePipeline", execution_, MakeStage<ErrorHandler>(MakeErrorHandlerDo([&bus, &state] {
            ReportFailedInstall(bus, state);
        })),
        pipeline::MakeDefaultStage<DefaultUserPreferences>(app, state),
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        MakeStage<GetSchema>(common.GetSchemaDo(), app, *client_),
        MakeStage<SelectSchemaFileFullInstall>(
            common.SelectSchemaFileDo<SelectSchemaFileFullInstall>(L"Unable select proper schema"),
            std::as_const(state)),
        MakeStage<SelectDownloadDsts>(common.SelectDownloadDstsDo(), app, state),
        MakeStage<DownloadArchive>(common.DownloadArchiveDo(DownloadProgress::Shown), app,
                                   *client_),
        MakeStage<SelectDeployer>(common.SelectDeployerDo(), std::move(archive_opener_)),
        MakeStage<GetUserInfo>(common.GetUserInfoDo()),
        // Everything of the new maintenance copy that can fail (the copies, their space) is
        // done before the deployment changes the application folder: a failure here leaves
        // the old version with its copy, and after the deployment only a rename is left.
        MakeStage<PrepareNewUpdater>(common.PrepareNewUpdaterDo(), app, state),
        MakeStage<DeployToDstPath>(
            common.DeployToDstPathDo(DeployFor::StoredChoice, /*show_progress=*/true), app),
        MakeStage<InjectNewUpdater>(common.InjectNewUpdaterDo(), app, state),
        MakeStage<CleanUpAfterInstall>(
            common.CleanUpAfterInstallDo(InstallerErrorCode::DeploymentFailed)),
        MakeStage<InstallFinished>([&app, &bus](InstallFinished&, const PipelineView& view) {
            // The awaiter connects before the finish page can be shown, so that an early
            // press is not missed.
            EventCoAwaiter<events::RunInstalledApplication> press(app);
            bus.Emit<status::Done>(true, InstallerErrorCode::None);
            ZK_LOG_INFO(L"Update finished, wait user");
            press.Await();
            view.pipeline->Next();
        }),
        MakeStage<SelectAppLauncher>([&state](SelectAppLauncher& stage, const PipelineView& view) {
            std::unique_ptr<app_launcher::AppLauncher> launcher = stage.Do();
            if (!launcher) {
                return FailStage(state, view, L"Select app launcher error",
                                 InstallerErrorCode::NoLauncher);
            }
            state.app_launcher = std::move(launcher);
            view.pipeline->Next();
        }),
        MakeStage<SetupUpdatedAppRunArgs>(
            [&state](SetupUpdatedAppRunArgs& stage, const PipelineView& view) {
                if (!stage.Do()) {
                    return FailStage(state, view, L"Unable to setup app args",
                                     InstallerErrorCode::NoLauncher);
                }
                view.pipeline->Next();
            },
            app, state),
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                std::wstring refusal;
                std::optional<ExecutablePaths> exe = stage.Do(&refusal);
                if (!exe) {
                    KeepStartRefusal(state, refusal);
                    return FailStage(state, view, L"Unable to find exe path",
                                     InstallerErrorCode::NoLauncher);
                }
                state.executable_paths = std::move(*exe);
                view.pipeline->Next();
            },
            std::as_const(state)),
        MakeStage<RunApp>([&state](RunApp& stage, const PipelineView& view) {
            if (!stage.Do(state.app_launcher, state.executable_paths->exe_path, state.run_args)) {
                return FailStage(state, view, L"Run application error",
                                 InstallerErrorCode::NoLauncher);
            }
            state.launch_cleanup.Disarm();
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FailOnException(InstallerErrorCode::DeploymentFailed));
}

}  // namespace ovra::zenkard
