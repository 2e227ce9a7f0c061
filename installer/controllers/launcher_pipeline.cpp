// LAUNCHER: starts the installed application when it suits the kind the run needs; when
// nothing is installed and the client application is needed, fetches the portable package,
// unpacks it into a fresh temporary folder and starts that copy. Ends with 0 (started),
// 43 (no usable installation and none may be fetched) or 1 (failure).
#include <memory>
#include <string>
#include <utility>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/controllers/common_stage_functions.h"
#include "installer/controllers/installed_executable.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/pipeline_stages.h"
#include "installer/trust/run_folder.h"
#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/app_identifier.h"
#include "libs/installer/implementation/stages/app_kind.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/app_run_args.h"
#include "libs/installer/implementation/stages/deploy_to_dst_path.h"
#include "libs/installer/implementation/stages/deployer_selection.h"
#include "libs/installer/implementation/stages/find_installed_app.h"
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

// Reaches the end of the run through state.exit_code and LastStage, not through status::Done,
// whose handler below can give only 0 or 1.
constexpr InstallerExitCode kNoUsableInstallation = 43;

// Not a failure: no usable installation, and none may be fetched.
void EndWithoutApplication(PipelineContext& state, const PipelineView& view) {
    // LastStage logs and emits state.exit_code, so the code is stored before the move.
    state.exit_code = kNoUsableInstallation;
    view.pipeline->MoveTo(StageReference::To<LastStage>());
}

}  // namespace

// The stages capture state, app and bus by reference, so the controller and its context must
// outlive the running pipeline. Three routes end well: an installed application goes through
// stages 0 to 9 and 18 to 23; a portable copy through 0 to 7, 10 to 17 and 19 to 23; an operator
// run with nothing installed goes from 7 straight to 23. The stage numbers in the comments follow
// the argument order and must be kept in step with it.
LauncherPipelineController::LauncherPipelineController(InstallerAppContext& context,
                                                       std::unique_ptr<IHttpClient> client)
    : PipelineControllerBase(context, L"LauncherPipeline ", std::move(client)) {
    EventSystem& bus = context_.GetEventSystem();
    // The error handler emits Done(false), which becomes Finished(1) here. LastStage emits
    // Finished itself, so 43 does not pass through this mapping.
    connector_.Connect<status::Done>(
        [&bus](const status::Done& e) { bus.Emit<status::Finished>(e.ok ? 0 : 1); });
    CloseOnFinished();

    PipelineContext& state = pipeline_context_;
    InstallerAppContext& app = context_;
    const CommonStageFunctions common(app, state);

    auto pipeline = pipeline::MakePipeline(
        L"LauncherPipeline", execution_,
        // 0
        MakeStage<ErrorHandler>(MakeErrorHandlerDo(
            [&bus, &state] { bus.Emit<status::Done>(false, state.error_code); })),
        // 1: the role the application is started in is the kind it must be.
        MakeStage<DefaultUserPreferences>(
            [&app, &state](DefaultUserPreferences&, const PipelineView& view) {
                const std::optional<XQConnectionSide>& role = app.options.role.value;
                // The cast needs both enumerations to give the client application and the operator
                // the same numbers. Role 1 overrides a target option; with no role, or another
                // such as 7, state.target keeps the value it had.
                if (role &&
                    (*role == XQConnectionSide::Client || *role == XQConnectionSide::Operator)) {
                    state.target = static_cast<InstallerTarget>(*role);
                }
                view.pipeline->Next();
            },
            app, state),
        // 2
        MakeStage<SetupUrls>(common.SetupUrlsDo(), state.server_type),
        // 3
        MakeStage<GetSchema>(common.GetSchemaDo(), app, *client_),
        // 4
        MakeStage<SelectSchemaFileFullInstall>(
            common.SelectSchemaFileDo<SelectSchemaFileFullInstall>(L"Unable select proper schema"),
            std::as_const(state)),
        // 5
        MakeStage<SelectDeployQuerier>(
            [&state](SelectDeployQuerier& stage, const PipelineView& view) {
                std::unique_ptr<deployers::DeployQuerier> querier =
                    stage.Do(boost::filesystem::path(state.schema_file.download_name));
                // Stage 7 dereferences state.deploy_querier without a check, so a null querier has
                // to end the run here.
                if (!querier) {
                    FailStage(state, view, L"Unable to select deploy querier");
                    return;
                }
                state.deploy_querier = std::move(querier);
                view.pipeline->Next();
            }),
        // 6
        MakeStage<GetAppIdentifier>([&state](GetAppIdentifier& stage, const PipelineView& view) {
            state.app_identifier = stage.Do();
            view.pipeline->Next();
        }),
        // 7
        MakeStage<FindInstalledApp>(
            [&state](FindInstalledApp& stage, const PipelineView& view) {
                std::optional<boost::filesystem::path> where =
                    stage.Do(*state.deploy_querier, state.app_identifier);
                if (where) {
                    // Stage 8 searches this folder for the executable, and RunApp reads the same
                    // field later.
                    state.installed_path = std::move(*where);
                    view.pipeline->Next();
                    return;
                }
                ZK_LOG_WARNING(L"Installed app not found");
                // Only the client application may be fetched, so a missing operator ends the run
                // with 43 instead of going on to the download.
                if (state.target == InstallerTarget::KvetAdminOperator) {
                    EndWithoutApplication(state, view);
                    return;
                }
                // Skips 8 and 9, which examine an installed application. Stages 10 to 17 are
                // entered only by this move.
                view.pipeline->MoveTo(StageReference::To<SelectSchemaFilePortable>());
            },
            app),
        // 8
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                std::optional<ExecutablePaths> exe =
                    FindExecutableInTree(stage, state.installed_path);
                if (exe) {
                    // A value here also makes stage 20 skip its own search.
                    state.executable_paths = std::move(*exe);
                    view.pipeline->Next();
                    return;
                }
                ZK_LOG_WARNING(L"Unable to find exe path");
                // An installation without its executable does not lead to a download, unlike a
                // missing installation: the operator ends with 43 and the client with 1.
                if (state.target == InstallerTarget::KvetAdminOperator) {
                    EndWithoutApplication(state, view);
                    return;
                }
                // The text is null because the warning above is already logged; state.error_code
                // stays as it was.
                FailStage(state, view, nullptr);
            },
            std::as_const(state)),
        // 9
        MakeStage<CheckAppKindSuitable>(
            [&state](CheckAppKindSuitable& stage, const PipelineView& view) {
                // The move jumps over the portable stages 10 to 17. Next would start fetching a
                // package although a suitable application is installed.
                if (stage.Do() == CheckAppKindSuitable::Result::SUITABLE) {
                    view.pipeline->MoveTo(StageReference::To<SetupAppRunArgs>());
                    return;
                }
                // An unsuitable kind ends with 43 even when the client application is needed; the
                // portable package is fetched only if nothing was found in stage 7.
                EndWithoutApplication(state, view);
            },
            std::as_const(state)),
        // 10
        MakeStage<SelectSchemaFilePortable>(common.SelectSchemaFileDo<SelectSchemaFilePortable>(
                                                L"Unable select proper schema for portable"),
                                            std::as_const(state)),
        // 11
        MakeStage<SelectDownloadDsts>(common.SelectDownloadDstsDo(), app, state),
        // 12
        MakeStage<DownloadArchive>(common.DownloadArchiveDo(DownloadProgress::Shown), app,
                                   *client_),
        // 13: the copy is the run's until the application runs from it.
        MakeStage<SelectDeployer>(common.SelectDeployerDo(), std::move(archive_opener_),
                                  deployers::UnpackedFolder::RunFolder),
        // 14
        MakeStage<GetTmpInstallDir>(common.GetTmpInstallDirDo(), state),
        // 15: unpacked for this user alone.
        MakeStage<DeployToDstPath>(
            common.DeployToDstPathDo(DeployFor::ThisUser, /*show_progress=*/false), app),
        // 16
        MakeStage<InjectNewUpdater>(common.InjectNewUpdaterDo(), app, state),
        // 17
        MakeStage<SetupPortableAppRunArgs>(
            [](SetupPortableAppRunArgs& stage, const PipelineView& view) {
                stage.Do();
                // Jumps over stage 18, so that a portable copy does not also get the arguments of
                // an installed application.
                view.pipeline->MoveTo(StageReference::To<SelectAppLauncher>());
            },
            app, state),
        // 18
        MakeStage<SetupAppRunArgs>(
            [](SetupAppRunArgs& stage, const PipelineView& view) {
                stage.Do();
                view.pipeline->MoveTo(StageReference::To<SelectAppLauncher>());
            },
            app, state),
        // 19
        MakeStage<SelectAppLauncher>(common.SelectAppLauncherDo()),
        // 20: reached only by Next from 19; a move to GetAppExe would land on 8.
        MakeStage<GetAppExe>(
            [&state](GetAppExe& stage, const PipelineView& view) {
                // True for an installed application, whose paths stage 8 stored, so the warning is
                // part of a normal start there. A portable copy arrives without paths and is
                // searched for below.
                if (state.executable_paths) {
                    ZK_LOG_WARNING(L"Executable already set");
                    view.pipeline->Next();
                    return;
                }
                std::optional<ExecutablePaths> exe =
                    FindExecutableInTree(stage, state.installed_path);
                // RunApp takes the value of executable_paths without asking whether there is one,
                // so the run may not go on without it.
                if (!exe) {
                    FailStage(state, view, L"Unable to find exe path");
                    return;
                }
                state.executable_paths = std::move(*exe);
                view.pipeline->Next();
            },
            std::as_const(state)),
        // 21
        MakeStage<RunApp>([&state](RunApp& stage, const PipelineView& view) {
            // A downloaded copy is unmarked before the start: no later run takes a folder
            // the application runs from for one a killed run left.
            if ((state.installed_path && !ReleaseRunFolder(*state.installed_path)) ||
                !stage.Do(state.app_launcher, state.executable_paths.value().run_path,
                          state.run_args)) {
                // Reached when the folder could not be released, in which case the start is not
                // even tried, or when the start itself failed. The launch cleanup is still armed
                // in both cases.
                FailStage(state, view, L"Run application error");
                return;
            }
            // Disarmed only after a successful start, because from then on the application runs
            // from the copy.
            state.launch_cleanup.Disarm();
            view.pipeline->Next();
        }),
        // 22
        MakeStage<CleanUpAfterInstall>(common.CleanUpAfterInstallDo(std::nullopt)),
        // 23
        MakeStage<LastStage>(MakeLastStageDo(bus, state)));
    // Comes last: the pipeline is handed over complete, and the event connections above already
    // exist when its first stage can report something.
    StartPipeline(std::move(pipeline), FinishOnException());
}

}  // namespace ovra::zenkard
