// FULL_INSTALL: asks the user where to install, checks the folder, downloads the rpm
// package, installs it (per user when not root) with a copy of the installer, shows the
// finish page and starts the installed application when the user asks for it. The window
// learns of progress, success and failure through status events only.
//
// A cancel the user confirms while installing stops the pipeline at the next stage
// boundary. Before the deployment the window ends the run at once; a deployment under way
// finishes first, with the maintenance copy prepared for it, and the run then ends with the
// exit code of what is installed (InstallMoves); nothing is started after it.
//
// The application folder's lock is held from before the deployment until the maintenance
// copy is in place, so that no other run changes the folder meanwhile.
#include <memory>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/install_moves.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "installer/trust/resolved_path.h"
#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/app_run_args.h"
#include "libs/installer/implementation/stages/deploy_to_dst_path.h"
#include "libs/installer/implementation/stages/deployer_selection.h"
#include "libs/installer/implementation/stages/inject_new_updater.h"
#include "libs/installer/implementation/stages/install_path_check.h"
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
using pipeline::StageReference;

FullInstallerPipelineController::FullInstallerPipelineController(
    InstallerAppContext& context, std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"FullInstallerPipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    EventSystem& bus = context_.GetEventSystem();
    auto moves = std::make_shared<InstallMoves>(context_, state);
    const CommonStageFunctions common(context_, state, moves);
    // Past the finish page a cancel no longer stops the run.
    const CommonStageFunctions after_install(context_, state);

    auto pipeline = pipeline::MakePipeline(
        L"FullInstallerPipeline", execution_,
        MakeStage<ErrorHandler>(
            MakeErrorHandlerDo([&bus, &state] { ReportFailedInstall(bus, state); })),
        pipeline::MakeDefaultStage<DefaultUserPreferences>(context_, state),
        MakeStage<WaitUserPreferences>(
            [&bus, &state](WaitUserPreferences& stage, const PipelineView& view) {
                if (state.preference_issues) {
                    bus.Emit<PreferenceIssues>(*state.preference_issues);
                    ZK_LOG_ERROR(L"Get preference issues");
                    state.preference_issues.reset();
                    view.pipeline->MoveTo(StageReference::To<DefaultUserPreferences>());
                    return;
                }
                std::optional<UserPreferences> chosen =
                    stage.Do(UserPreferences{state.target, state.install_path.string()});
                if (!chosen) {
                    // The dialog controller has already ended the run; nothing more is
                    // to be done or reported.
                    view.pipeline->Close();
                    return;
                }
                state.target = chosen->install_type;
                // Written once as the user means it: "/opt/apps/" names "/opt/apps".
                state.install_path = NormalPath(boost::filesystem::path(chosen->install_path));
                view.pipeline->Next();
            },
            context_),
        MakeStage<CheckPreferences>([&state](CheckPreferences& stage, const PipelineView& view) {
            state.preference_issues = stage.Do({state.install_path});
            if (state.preference_issues) {
                view.pipeline->MoveTo(StageReference::To<WaitUserPreferences>());
                return;
            }
            view.pipeline->Next();
        }),
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        MakeStage<GetSchema>(common.GetSchemaDo(), context_, *client_),
        MakeStage<SelectSchemaFileFullInstall>(
            common.SelectSchemaFileDo<SelectSchemaFileFullInstall>(L"Unable select proper schema"),
            state),
        MakeStage<SelectDownloadDsts>(common.SelectDownloadDstsDo(), context_, state),
        MakeStage<DownloadArchive>(common.DownloadArchiveDo(DownloadProgress::Shown), context_,
                                   *client_),
        MakeStage<SelectDeployer>(common.SelectDeployerDo(), std::move(archive_opener_)),
        MakeStage<GetUserInfo>(common.GetUserInfoDo()),
        // Takes the folder's lock and writes the new maintenance copy before the deployment
        // changes the folder: after it only a rename is left.
        MakeStage<PrepareNewUpdater>(common.PrepareNewUpdaterDo(), context_, state),
        MakeStage<DeployToDstPath>(
            common.DeployToDstPathDo(DeployFor::StoredChoice, /*show_progress=*/true), context_),
        MakeStage<InjectNewUpdater>(common.InjectNewUpdaterDo(), context_, state),
        MakeStage<CleanUpAfterInstall>(
            common.CleanUpAfterInstallDo(InstallerErrorCode::DeploymentFailed)),
        MakeStage<InstallFinished>([this, &bus, moves](InstallFinished&, const PipelineView& view) {
            if (moves->StoppedByCancel(view)) return;
            bus.Emit<status::Done>(true, InstallerErrorCode::None);
            ZK_LOG_INFO(L"Installation finished, wait user");
            {
                EventCoAwaiter<events::RunInstalledApplication> awaiter(context_);
                awaiter.Await();
            }
            view.pipeline->Next();
        }),
        MakeStage<SelectAppLauncher>(after_install.SelectAppLauncherDo()),
        MakeStage<SetupAppRunArgs>(
            [](SetupAppRunArgs& stage, const PipelineView& view) {
                stage.Do();
                view.pipeline->Next();
            },
            context_, state),
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                std::wstring refusal;
                std::optional<ExecutablePaths> paths = stage.Do(&refusal);
                if (!paths) {
                    KeepStartRefusal(state, refusal);
                    ZK_LOG_ERROR(L"Unable to find exe path");
                    state.error_code = InstallerErrorCode::NoLauncher;
                    MoveToErrorHandler(view);
                    return;
                }
                state.executable_paths = std::move(*paths);
                view.pipeline->Next();
            },
            state),
        MakeStage<RunApp>([&state](RunApp& stage, const PipelineView& view) {
            if (!stage.Do(state.app_launcher, state.executable_paths->run_path, state.run_args)) {
                ZK_LOG_ERROR(L"Run application error");
                state.error_code = InstallerErrorCode::NoLauncher;
                MoveToErrorHandler(view);
                return;
            }
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FailOnException(InstallerErrorCode::DeploymentFailed));
}

}  // namespace ovra::zenkard
