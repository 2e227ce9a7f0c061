// FULL_INSTALL: asks the user where to install, checks the folder, downloads the rpm
// package, installs it (per user when not root) with a copy of the installer, shows the
// finish page and starts the installed application when the user asks for it. The window
// learns of progress, success and failure through status events only.
//
// A cancel the user confirms while installing stops the pipeline at the next stage
// boundary: a deployment under way finishes first (the run's end waits for it), and
// nothing is started or reported after it.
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

namespace {

// The moves of the installing stages, which give way to a cancel the user confirmed.
class InstallMoves {
public:
    explicit InstallMoves(PipelineContext& state) : state_(state) {}

    void Cancel() { cancelled_ = true; }

    // Closes the pipeline when the user cancelled; true then.
    bool StoppedByCancel(const PipelineView& view) const {
        if (!cancelled_) return false;
        ZK_LOG_WARNING(L"Installation cancelled by the user, stopping");
        view.pipeline->Close();
        return true;
    }

    void Next(const PipelineView& view) const {
        if (StoppedByCancel(view)) return;
        view.pipeline->Next();
    }

    // Stores `code` (when given) and reports the failure, unless the run was cancelled.
    void Fail(const PipelineView& view, std::optional<InstallerErrorCode> code = std::nullopt) {
        if (StoppedByCancel(view)) return;
        if (code) state_.error_code = *code;
        view.pipeline->MoveTo(StageReference::To<ErrorHandler>());
    }

private:
    PipelineContext& state_;
    bool cancelled_ = false;
};

}  // namespace

FullInstallerPipelineController::FullInstallerPipelineController(
    InstallerAppContext& context, std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"FullInstallerPipeline ", std::move(client)) {
    PipelineContext& state = pipeline_context_;
    EventSystem& bus = context_.GetEventSystem();
    auto moves = std::make_shared<InstallMoves>(state);

    // The dialog controller ends the run on a confirmed cancel; the pipeline only has to
    // stop where it is safe to.
    connector_.Connect<events::CancelInstallDecision<true>>(
        [moves](const events::CancelInstallDecision<true>&) { moves->Cancel(); });

    auto pipeline = pipeline::MakePipeline(
        L"FullInstallerPipeline", execution_,
        MakeStage<ErrorHandler>(MakeErrorHandlerDo(
            [&bus, &state] { bus.Emit<status::Done>(false, state.error_code); })),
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
                state.install_path = chosen->install_path;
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
        MakeStage<SetupUrls>(
            [&state, moves](SetupUrls& stage, const PipelineView& view) {
                UpdateUrls urls = stage.Do(state.target);
                state.version_url = std::move(urls.version_url);
                state.schema_url = std::move(urls.schema_url);
                state.download_url = std::move(urls.download_url);
                moves->Next(view);
            },
            state.server_type),
        MakeStage<GetSchema>(
            [&state, moves](GetSchema& stage, const PipelineView& view) {
                std::optional<Schema> schema = stage.Do(state.schema_url);
                if (!schema) {
                    moves->Fail(view, InstallerErrorCode::SchemaNotObtained);
                    return;
                }
                state.schema = std::move(*schema);
                moves->Next(view);
            },
            context_, *client_),
        MakeStage<SelectSchemaFileFullInstall>(
            [&state, moves](SelectSchemaFileFullInstall& stage, const PipelineView& view) {
                std::optional<SchemaFile> file = stage.Do();
                if (!file) {
                    ZK_LOG_ERROR(L"Unable select proper schema");
                    moves->Fail(view);
                    return;
                }
                state.schema_file = std::move(*file);
                moves->Next(view);
            },
            state),
        MakeStage<SelectDownloadDsts>(
            [&state, moves](SelectDownloadDsts& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> dst =
                    stage.Do(state.schema_file.download_name);
                if (!dst) {
                    ZK_LOG_ERROR(L"Unable select download path");
                    moves->Fail(view);
                    return;
                }
                state.archive_file = std::move(*dst);
                moves->Next(view);
            },
            context_, state),
        MakeStage<DownloadArchive>(
            [&state, &bus, moves](DownloadArchive& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> file;
                {
                    DownloadProgressRelay relay(bus);
                    file = stage.Do(state.download_url + "/" + state.schema_file.download_name,
                                    state.archive_file);
                }
                if (!file) {
                    moves->Fail(view, InstallerErrorCode::SchemaNotObtained);
                    return;
                }
                state.archive_file = std::move(*file);
                moves->Next(view);
            },
            context_, *client_),
        MakeStage<SelectDeployer>(
            [&state, moves](SelectDeployer& stage, const PipelineView& view) {
                std::unique_ptr<deployers::Deployer> deployer = stage.Do(state.archive_file);
                if (!deployer) {
                    ZK_LOG_ERROR(L"Select package manager error");
                    moves->Fail(view, InstallerErrorCode::NoDeployer);
                    return;
                }
                state.deployer = std::move(deployer);
                moves->Next(view);
            },
            std::move(archive_opener_)),
        MakeStage<GetUserInfo>([&state, moves](GetUserInfo& stage, const PipelineView& view) {
            state.per_user = stage.Do();
            ZK_LOG_DEBUG(L"GetUserInfo => per_user=%1%", state.per_user ? L"true" : L"false");
            moves->Next(view);
        }),
        MakeStage<DeployToDstPath>(
            [&state, &bus, moves](DeployToDstPath& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> installed =
                    stage.Do(*state.deployer, state.install_path, state.per_user);
                if (!installed) {
                    ZK_LOG_ERROR(L"Deploy to dst error");
                    moves->Fail(view, InstallerErrorCode::DeploymentFailed);
                    return;
                }
                state.installed_path = std::move(*installed);
                bus.Emit<status::Progress>(98);
                moves->Next(view);
            },
            context_),
        MakeStage<InjectNewUpdater>(
            [&state, moves](InjectNewUpdater& stage, const PipelineView& view) {
                boost::filesystem::path copy;
                if (!stage.Do(*state.installed_path, copy)) {
                    ZK_LOG_ERROR(L"Inject updater error");
                    moves->Fail(view, InstallerErrorCode::DeploymentFailed);
                    return;
                }
                moves->Next(view);
            },
            context_, state),
        MakeStage<CleanUpAfterInstall>(
            [this, &state, moves](CleanUpAfterInstall& stage, const PipelineView& view) {
                if (!stage.Do(state.debug, state.install_cleanup, context_.tempCleanup)) {
                    moves->Fail(view, InstallerErrorCode::DeploymentFailed);
                    return;
                }
                moves->Next(view);
            }),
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
        MakeStage<SelectAppLauncher>([&state](SelectAppLauncher& stage, const PipelineView& view) {
            state.app_launcher = stage.Do();
            view.pipeline->Next();
        }),
        MakeStage<SetupAppRunArgs>(
            [](SetupAppRunArgs& stage, const PipelineView& view) {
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
                    view.pipeline->MoveTo(StageReference::To<ErrorHandler>());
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
                view.pipeline->MoveTo(StageReference::To<ErrorHandler>());
                return;
            }
            view.pipeline->Next();
        }),
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    StartPipeline(std::move(pipeline), FailOnException());
}

}  // namespace ovra::zenkard
