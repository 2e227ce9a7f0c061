// DO_UPDATE: replaces the installed application by the rpm package the server's schema
// names, with the window's progress and finish pages, and starts the new version when the
// user presses the finish page's button. The window's controller ends the run.
#include <memory>
#include <optional>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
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
using pipeline::StageReference;

namespace {

void ToErrorHandler(const PipelineView& view) {
    view.pipeline->MoveTo(StageReference::To<ErrorHandler>());
}

}  // namespace

UpdatePipelineController::UpdatePipelineController(InstallerAppContext& context,
                                                   std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"UpdatePipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    InstallerAppContext& app = context_;
    EventSystem& bus = context_.GetEventSystem();

    auto pipeline = pipeline::MakePipeline(
        L"UpdatePipeline", execution_, MakeStage<ErrorHandler>(MakeErrorHandlerDo([&bus, &state] {
            bus.Emit<status::Done>(false, state.error_code);
        })),
        pipeline::MakeDefaultStage<DefaultUserPreferences>(app, state),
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
                    return ToErrorHandler(view);
                }
                state.schema = std::move(*schema);
                view.pipeline->Next();
            },
            app, *client_),
        MakeStage<SelectSchemaFileFullInstall>(
            [&state](SelectSchemaFileFullInstall& stage, const PipelineView& view) {
                std::optional<SchemaFile> file = stage.Do();
                if (!file) {
                    ZK_LOG_ERROR(L"Unable select proper schema");
                    return ToErrorHandler(view);
                }
                state.schema_file = std::move(*file);
                view.pipeline->Next();
            },
            std::as_const(state)),
        MakeStage<SelectDownloadDsts>(
            [&state](SelectDownloadDsts& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> dst =
                    stage.Do(state.schema_file.download_name);
                if (!dst) {
                    ZK_LOG_ERROR(L"Unable select download path");
                    return ToErrorHandler(view);
                }
                state.archive_file = std::move(*dst);
                view.pipeline->Next();
            },
            app, state),
        MakeStage<DownloadArchive>(
            [&state, &bus](DownloadArchive& stage, const PipelineView& view) {
                // The window follows the download only while this stage runs.
                EventConnector progress(bus);
                progress.Connect<DownloadArchive::Progress>(
                    [&bus](const DownloadArchive::Progress& e) {
                        if (std::optional<int> percent =
                                DownloadProgressPercent(e.downloaded, e.total)) {
                            bus.Emit<status::Progress>(*percent);
                        }
                    });
                const std::string url = state.download_url + "/" + state.schema_file.download_name;
                std::optional<boost::filesystem::path> file = stage.Do(url, state.archive_file);
                if (!file) {
                    state.error_code = InstallerErrorCode::SchemaNotObtained;
                    return ToErrorHandler(view);
                }
                state.archive_file = std::move(*file);
                view.pipeline->Next();
            },
            app, *client_),
        MakeStage<SelectDeployer>(
            [&state](SelectDeployer& stage, const PipelineView& view) {
                std::unique_ptr<deployers::Deployer> deployer = stage.Do(state.archive_file);
                if (!deployer) {
                    ZK_LOG_ERROR(L"Select package manager error");
                    state.error_code = InstallerErrorCode::NoDeployer;
                    return ToErrorHandler(view);
                }
                state.deployer = std::move(deployer);
                view.pipeline->Next();
            },
            std::move(archive_opener_)),
        MakeStage<GetUserInfo>([&state](GetUserInfo& stage, const PipelineView& view) {
            state.per_user = stage.Do();
            ZK_LOG_DEBUG(L"GetUserInfo => per_user=%1%", state.per_user ? L"true" : L"false");
            view.pipeline->Next();
        }),
        MakeStage<DeployToDstPath>(
            [&state, &bus](DeployToDstPath& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> deployed =
                    stage.Do(*state.deployer, state.install_path, state.per_user);
                if (!deployed) {
                    ZK_LOG_ERROR(L"Deploy to dst error");
                    state.error_code = InstallerErrorCode::DeploymentFailed;
                    return ToErrorHandler(view);
                }
                state.installed_path = std::move(*deployed);
                bus.Emit<status::Progress>(98);
                view.pipeline->Next();
            },
            app),
        MakeStage<InjectNewUpdater>(
            [&state](InjectNewUpdater& stage, const PipelineView& view) {
                boost::filesystem::path copy;
                if (!stage.Do(*state.installed_path, copy)) {
                    ZK_LOG_ERROR(L"Inject updater error");
                    state.error_code = InstallerErrorCode::DeploymentFailed;
                    return ToErrorHandler(view);
                }
                view.pipeline->Next();
            },
            app, state),
        MakeStage<CleanUpAfterInstall>(
            [&state, &app](CleanUpAfterInstall& stage, const PipelineView& view) {
                if (!stage.Do(state.debug, state.install_cleanup, app.tempCleanup)) {
                    return ToErrorHandler(view);
                }
                view.pipeline->Next();
            }),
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
                ZK_LOG_ERROR(L"Select app launcher error");
                return ToErrorHandler(view);
            }
            state.app_launcher = std::move(launcher);
            view.pipeline->Next();
        }),
        MakeStage<SetupUpdatedAppRunArgs>(
            [](SetupUpdatedAppRunArgs& stage, const PipelineView& view) {
                if (!stage.Do()) {
                    ZK_LOG_ERROR(L"Unable to setup app args");
                    return ToErrorHandler(view);
                }
                view.pipeline->Next();
            },
            app, state),
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                std::optional<ExecutablePaths> exe = stage.Do();
                if (!exe) {
                    ZK_LOG_ERROR(L"Unable to find exe path");
                    return ToErrorHandler(view);
                }
                state.executable_paths = std::move(*exe);
                view.pipeline->Next();
            },
            std::as_const(state)),
        MakeStage<RunApp>([&state](RunApp& stage, const PipelineView& view) {
            if (!stage.Do(state.app_launcher, state.executable_paths->exe_path, state.run_args)) {
                ZK_LOG_ERROR(L"Run application error");
                return ToErrorHandler(view);
            }
            state.launch_cleanup.Disarm();
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FailOnException());
}

}  // namespace ovra::zenkard
