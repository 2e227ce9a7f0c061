// SELF_UPDATE: brings the installer up to date before the application is updated. When the
// server publishes a newer installer, that one is downloaded and started; otherwise a copy of
// the installed tree's maintenance program is started from a temporary folder. Either way the
// started installer runs DO_UPDATE, and this run ends with 0, or with 1 on any failure.
#include <memory>
#include <optional>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/deploy_to_dst_path.h"
#include "libs/installer/implementation/stages/deployer_selection.h"
#include "libs/installer/implementation/stages/installer_run_args.h"
#include "libs/installer/implementation/stages/maintenance_copy.h"
#include "libs/installer/implementation/stages/new_installer.h"
#include "libs/installer/implementation/stages/package_download.h"
#include "libs/installer/implementation/stages/remote_schema.h"
#include "libs/installer/implementation/stages/remote_version.h"
#include "libs/installer/implementation/stages/schema_file_selection.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/installer/implementation/stages/user_preferences_stages.h"
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::MakeStage;
using pipeline::PipelineView;
using pipeline::StageReference;

// Builds the stage list, connects the event handlers and starts the run, all in the constructor.
// Stages run in the listed order through Next; CompareVersions splits the path in two with MoveTo,
// and both branches meet again at SetupInstallerArgs. A stage's place in the list, counted from 0
// at ErrorHandler, is the number its undo log line carries, so inserting one shifts the numbers
// the tests expect.
SelfUpdatePipelineController::SelfUpdatePipelineController(InstallerAppContext& context,
                                                           std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"SelfUpdatePipeline ", std::move(client)) {
    // The stage lambdas may run after this constructor has returned. They capture through these
    // references, which name the controller's state and the application's event bus rather than
    // locals, so the captures stay valid.
    PipelineContext& state = pipeline_context_;
    InstallerAppContext& app = context_;
    EventSystem& bus = context_.GetEventSystem();
    const CommonStageFunctions common(app, state);
    CloseOnFinished();
    // Reduces the outcome to the exit code: a done event with ok false gives 1 whatever its error
    // code is, and the detailed code stays in the done event. The handlers are connected before
    // StartPipeline, so an early failure is not missed.
    connector_.Connect<status::Done>(
        [&bus](const status::Done& e) { bus.Emit<status::Finished>(e.ok ? 0 : 1); });

    auto pipeline = pipeline::MakePipeline(
        L"SelfUpdatePipeline", execution_,
        MakeStage<ErrorHandler>(MakeErrorHandlerDo(
            [&bus, &state] { bus.Emit<status::Done>(false, state.error_code); })),
        MakeStage<DefaultUserPreferences>(
            [&state](DefaultUserPreferences&, const PipelineView& view) {
                // The installer's own documents; the install path stays the command line's.
                state.target = InstallerTarget::KvetAdminInstaller;
                // The target has to be replaced before SetupUrls runs, or the version and schema
                // addresses would be those of the application.
                view.pipeline->Next();
            },
            app, state),
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        MakeStage<GetLocalVersion>([&state](GetLocalVersion&, const PipelineView& view) {
            ZK_LOG_DEBUG(L"Local target version %1%", state.local_version.ToString());
            view.pipeline->Next();
        }),
        MakeStage<GetRemoteVersion>(
            [&state](GetRemoteVersion& stage, const PipelineView& view) {
                std::optional<ApplicationVersion> version = stage.Do(state.version_url);
                // An error status and an unreadable document both end up here. The state's
                // error_code is left as it was, so the done event carries no specific code.
                if (!version) return MoveToErrorHandler(view);
                state.remote_version = *version;
                view.pipeline->Next();
            },
            app, *client_),
        MakeStage<CompareVersions>([&state](CompareVersions&, const PipelineView& view) {
            ZK_LOG_DEBUG(L"Compare installer versions local [%1%] vs remote [%2%]",
                         state.local_version.ToString(), state.remote_version.ToString());
            // Only a strictly newer remote version leads to a download. Against a local
            // 22.7248.45.0, a remote 22.7248.45.1 goes to GetSchema, while 22.7248.45.0 and
            // 22.7248.44.9 go to the maintenance copy.
            if (IsNewerVersion(state.remote_version, state.local_version)) {
                ZK_LOG_DEBUG(L"Update needed, proceeding with installer update");
                // Jumps over the four maintenance stages. Skipped stages are not undone either if
                // the run fails later.
                view.pipeline->MoveTo(StageReference::To<GetSchema>());
            } else {
                ZK_LOG_WARNING(
                    L"Installer local version same or newer than remote version, proceeding "
                    L"with maintenance copy");
                // This is the very next stage, so Next would do the same; naming it keeps the
                // branch right if a stage is inserted between.
                view.pipeline->MoveTo(StageReference::To<SelectMaintenanceTmpDir>());
            }
        }),
        MakeStage<SelectMaintenanceTmpDir>(
            [&state](SelectMaintenanceTmpDir& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> dir = stage.Do();
                if (!dir) {
                    ZK_LOG_ERROR(L"Unable to get maintenance tmp dir");
                    return MoveToErrorHandler(view);
                }
                // Kept in the state for the two stages that need it: CopyLocalMaintenance writes
                // here and GetMaintenanceExe searches here.
                state.maintenance_tmp_dir = dir->string();
                view.pipeline->Next();
            },
            app, state),
        MakeStage<FindMaintenanceInstallPath>(
            [&state](FindMaintenanceInstallPath& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> path = stage.Do();
                if (!path) {
                    ZK_LOG_ERROR(L"Unable to get maintenance install path");
                    return MoveToErrorHandler(view);
                }
                state.maintenance_install_path = path->string();
                view.pipeline->Next();
            },
            app, state),
        MakeStage<CopyLocalMaintenance>(
            [&state](CopyLocalMaintenance& stage, const PipelineView& view) {
                // Source first, destination second. An installed tree without a maintenance
                // program does not fail here; that shows only in GetMaintenanceExe.
                if (!stage.Do(state.maintenance_install_path, state.maintenance_tmp_dir)) {
                    ZK_LOG_ERROR(L"Unable to copy maintenance");
                    return MoveToErrorHandler(view);
                }
                view.pipeline->Next();
            },
            app, state),
        MakeStage<GetMaintenanceExe>(
            [&state](GetMaintenanceExe& stage, const PipelineView& view) {
                // Searched in the copy, not in the installed tree, so the program that is started
                // does not run from the files it is about to update.
                std::optional<ExecutablePaths> exe = stage.Do(state.maintenance_tmp_dir);
                if (!exe) {
                    ZK_LOG_ERROR(L"Unable to get maintenance exe path");
                    return MoveToErrorHandler(view);
                }
                state.executable_paths = std::move(*exe);
                // Steps over the schema, download and deployment stages, which belong to the other
                // branch. executable_paths is filled by now, as RunApp requires.
                view.pipeline->MoveTo(StageReference::To<SetupInstallerArgs>());
            },
            app, state),
        MakeStage<GetSchema>(common.GetSchemaDo(), app, *client_),
        MakeStage<SelectSchemaFileInstaller>(common.SelectSchemaFileDo<SelectSchemaFileInstaller>(
                                                 L"Unable select proper schema for portable"),
                                             state),
        MakeStage<SelectDownloadDsts>(common.SelectDownloadDstsDo(), app, state),
        MakeStage<DownloadArchive>(common.DownloadArchiveDo(DownloadProgress::Hidden), app,
                                   *client_),
        MakeStage<SelectDeployer>(common.SelectDeployerDo(), std::move(archive_opener_)),
        MakeStage<GetTmpInstallDir>(common.GetTmpInstallDirDo(), state),
        MakeStage<DeployToDstPath>(
            common.DeployToDstPathDo(DeployFor::ThisUser, /*show_progress=*/true), app),
        MakeStage<PrepareNewInstaller>(
            [](PrepareNewInstaller& stage, const PipelineView& view) {
                if (!stage.Do()) {
                    ZK_LOG_ERROR(L"Unable to prepare new installer");
                    return MoveToErrorHandler(view);
                }
                view.pipeline->Next();
            },
            app, state),
        MakeStage<SetupInstallerArgs>(
            [&state](SetupInstallerArgs& stage, const PipelineView& view) {
                // The started installer updates the application and owns the files this
                // run leaves for it.
                state.maintenance_mode = InstallerMode::DO_UPDATE;
                // Both fields are set before Do prepares the arguments. A run that fails before
                // this stage never sets the flag, and its temporary files are removed.
                state.hand_over_temp_files = true;
                stage.Do();
                view.pipeline->Next();
            },
            app, state),
        MakeStage<SelectSelfUpdateAppLauncher>([&state](SelectSelfUpdateAppLauncher& stage,
                                                        const PipelineView& view) {
            std::unique_ptr<app_launcher::AppLauncher> launcher = stage.Do(state.temp_folder.Get());
            if (!launcher) {
                ZK_LOG_ERROR(L"Unable to select app launcher");
                return MoveToErrorHandler(view);
            }
            state.app_launcher = std::move(launcher);
            view.pipeline->Next();
        }),
        MakeStage<RunApp>([&state](RunApp& stage, const PipelineView& view) {
            // Each branch has to fill executable_paths before it gets here, since the value is
            // dereferenced directly; run_args must be ready too, which is why SetupInstallerArgs
            // comes earlier.
            if (!stage.Do(state.app_launcher, state.executable_paths->run_path, state.run_args)) {
                ZK_LOG_ERROR(L"Run application error");
                return MoveToErrorHandler(view);
            }
            // Disarmed only after a successful start: from then on the started program needs the
            // files. If the start fails, the cleanup stays armed.
            state.launch_cleanup.Disarm();
            view.pipeline->Next();
        }),
        MakeStage<CleanUpAfterInstall>(common.CleanUpAfterInstallDo(std::nullopt)),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    // Comes last because the run may report its end at any time once started. FinishOnException
    // supplies the handling for a stage that throws.
    StartPipeline(std::move(pipeline), FinishOnException());
}

}  // namespace ovra::zenkard
