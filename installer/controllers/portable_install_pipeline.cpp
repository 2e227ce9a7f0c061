// PORTABLE: downloads the application's archive, unpacks it into a fresh temporary folder
// together with a copy of the installer, starts it from there as a portable copy and ends
// the run with 0; any failure ends it with 1.
#include <memory>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "installer/trust/run_folder.h"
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
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::MakeStage;
using pipeline::PipelineView;

PortableInstallerPipelineController::PortableInstallerPipelineController(
    InstallerAppContext& context, std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"PortableInstallerPipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    EventSystem& bus = context_.GetEventSystem();
    const InstallerProgramOptionsData& options = context_.options;
    const CommonStageFunctions common(context_, state);

    // Whatever the error code, a failed portable run ends with 1.
    connector_.Connect<status::Done>(
        [&bus](const status::Done& e) { bus.Emit<status::Finished>(e.ok ? 0 : 1); });
    CloseOnFinished();

    auto pipeline = pipeline::MakePipeline(
        L"PortableInstallPipeline", execution_,
        MakeStage<ErrorHandler>(MakeErrorHandlerDo(
            [&bus, &state] { bus.Emit<status::Done>(false, state.error_code); })),
        MakeStage<DefaultUserPreferences>(
            [&state, &options](DefaultUserPreferences&, const PipelineView& view) {
                // The install path is not the user's to choose here: only the application
                // kind is taken, from target, else from a role that names one.
                if (options.target.value) {
                    state.target = *options.target.value;
                } else {
                    const auto role = static_cast<uint32_t>(
                        options.role.value.value_or(XQConnectionSide::Client));
                    if (role <= 1) state.target = static_cast<InstallerTarget>(role);
                }
                view.pipeline->Next();
            },
            context_, state),
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        MakeStage<GetSchema>(common.GetSchemaDo(), context_, *client_),
        MakeStage<SelectSchemaFilePortable>(common.SelectSchemaFileDo<SelectSchemaFilePortable>(
                                                L"Unable select proper schema for portable"),
                                            state),
        MakeStage<SelectDownloadDsts>(common.SelectDownloadDstsDo(), context_, state),
        MakeStage<DownloadArchive>(common.DownloadArchiveDo(DownloadProgress::Shown), context_,
                                   *client_),
        // The copy is the run's until the application runs from it.
        MakeStage<SelectDeployer>(common.SelectDeployerDo(), std::move(archive_opener_),
                                  deployers::UnpackedFolder::RunFolder),
        // Always a fresh folder: an install_path option has no say in this mode.
        MakeStage<GetTmpInstallDir>(common.GetTmpInstallDirDo(), state),
        MakeStage<DeployToDstPath>(
            common.DeployToDstPathDo(DeployFor::ThisUser, /*show_progress=*/false), context_),
        MakeStage<InjectNewUpdater>(common.InjectNewUpdaterDo(), context_, state),
        MakeStage<SelectAppLauncher>(common.SelectAppLauncherDo()),
        MakeStage<SetupPortableAppRunArgs>(
            [](SetupPortableAppRunArgs& stage, const PipelineView& view) {
                stage.Do();
                view.pipeline->Next();
            },
            context_, state),
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                std::optional<ExecutablePaths> paths = stage.Do();
                if (!paths) {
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
            // Unmarked before the start: no later run takes a folder the application runs
            // from for one a killed run left.
            if ((state.installed_path && !ReleaseRunFolder(*state.installed_path)) ||
                !stage.Do(state.app_launcher, state.executable_paths->run_path, state.run_args)) {
                ZK_LOG_ERROR(L"Run application error");
                MoveToErrorHandler(view);
                return;
            }
            // The copy stays: the application runs from it.
            state.launch_cleanup.Disarm();
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FinishOnException());
}

}  // namespace ovra::zenkard
