// PORTABLE: downloads the application's archive, unpacks it into a fresh temporary folder
// together with a copy of the installer, starts it from there as a portable copy and ends
// the run with 0; any failure ends it with 1.
#include <memory>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/download_progress_relay.h"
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
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::MakeStage;
using pipeline::PipelineView;
using pipeline::StageReference;

namespace {

void MoveToErrorHandler(const PipelineView& view) {
    view.pipeline->MoveTo(StageReference::To<ErrorHandler>());
}

}  // namespace

PortableInstallerPipelineController::PortableInstallerPipelineController(
    InstallerAppContext& context, std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"PortableInstallerPipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    EventSystem& bus = context_.GetEventSystem();
    const InstallerProgramOptionsData& options = context_.options;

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
        MakeStage<SetupUrls>(
            [&state](SetupUrls& stage, const PipelineView& view) {
                UpdateUrls urls = stage.Do(state.target);
                state.version_url = std::move(urls.version_url);
                state.schema_url = std::move(urls.schema_url);
                state.download_url = std::move(urls.download_url);
                view.pipeline->Next();
            },
            state.server_type),
        MakeStage<GetSchema>(
            [&state](GetSchema& stage, const PipelineView& view) {
                std::optional<Schema> schema = stage.Do(state.schema_url);
                if (!schema) {
                    state.error_code = InstallerErrorCode::SchemaNotObtained;
                    MoveToErrorHandler(view);
                    return;
                }
                state.schema = std::move(*schema);
                view.pipeline->Next();
            },
            context_, *client_),
        MakeStage<SelectSchemaFilePortable>(
            [&state](SelectSchemaFilePortable& stage, const PipelineView& view) {
                std::optional<SchemaFile> file = stage.Do();
                if (!file) {
                    ZK_LOG_ERROR(L"Unable select proper schema for portable");
                    MoveToErrorHandler(view);
                    return;
                }
                state.schema_file = std::move(*file);
                view.pipeline->Next();
            },
            state),
        MakeStage<SelectDownloadDsts>(
            [&state](SelectDownloadDsts& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> dst =
                    stage.Do(state.schema_file.download_name);
                if (!dst) {
                    ZK_LOG_ERROR(L"Unable select download path");
                    MoveToErrorHandler(view);
                    return;
                }
                state.archive_file = std::move(*dst);
                view.pipeline->Next();
            },
            context_, state),
        MakeStage<DownloadArchive>(
            [&state, &bus](DownloadArchive& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> file;
                {
                    DownloadProgressRelay relay(bus);
                    file = stage.Do(state.download_url + "/" + state.schema_file.download_name,
                                    state.archive_file);
                }
                if (!file) {
                    state.error_code = InstallerErrorCode::SchemaNotObtained;
                    MoveToErrorHandler(view);
                    return;
                }
                state.archive_file = std::move(*file);
                view.pipeline->Next();
            },
            context_, *client_),
        MakeStage<SelectDeployer>(
            [&state](SelectDeployer& stage, const PipelineView& view) {
                std::unique_ptr<deployers::Deployer> deployer = stage.Do(state.archive_file);
                if (!deployer) {
                    ZK_LOG_ERROR(L"Select package manager error");
                    state.error_code = InstallerErrorCode::NoDeployer;
                    MoveToErrorHandler(view);
                    return;
                }
                state.deployer = std::move(deployer);
                view.pipeline->Next();
            },
            std::move(archive_opener_)),
        MakeStage<GetTmpInstallDir>([&state](GetTmpInstallDir& stage, const PipelineView& view) {
            // Always a fresh folder: an install_path option has no say in this mode.
            state.install_path = *stage.Do();
            view.pipeline->Next();
        }),
        MakeStage<DeployToDstPath>(
            [&state](DeployToDstPath& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> installed =
                    stage.Do(*state.deployer, state.install_path, /*per_user=*/true);
                if (!installed) {
                    ZK_LOG_ERROR(L"Deploy to dst error");
                    state.error_code = InstallerErrorCode::DeploymentFailed;
                    MoveToErrorHandler(view);
                    return;
                }
                state.installed_path = std::move(*installed);
                view.pipeline->Next();
            },
            context_),
        MakeStage<InjectNewUpdater>(
            [&state](InjectNewUpdater& stage, const PipelineView& view) {
                boost::filesystem::path copy;
                if (!stage.Do(*state.installed_path, copy)) {
                    ZK_LOG_ERROR(L"Inject updater error");
                    state.error_code = InstallerErrorCode::DeploymentFailed;
                    MoveToErrorHandler(view);
                    return;
                }
                view.pipeline->Next();
            },
            context_, state),
        MakeStage<SelectAppLauncher>([&state](SelectAppLauncher& stage, const PipelineView& view) {
            state.app_launcher = stage.Do();
            view.pipeline->Next();
        }),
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
            if (!stage.Do(state.app_launcher, state.executable_paths->run_path, state.run_args)) {
                ZK_LOG_ERROR(L"Run application error");
                MoveToErrorHandler(view);
                return;
            }
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FinishOnException());
}

}  // namespace ovra::zenkard
