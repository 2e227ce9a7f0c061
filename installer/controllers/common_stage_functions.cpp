/*
 * Builds the functions that run one pipeline stage each: a function reads its input from the
 * shared PipelineContext, calls the stage's Do, stores the result there and ends with one move,
 * Next or Fail. The stages depend on each other through that state: the URLs lead to the schema,
 * the chosen schema file to the archive, the archive to the deployer, and the deployer to the
 * installed folder. A pipeline must therefore keep this order. How a move is made is left to
 * StageMoves, which a pipeline can replace.
 */
#include "installer/controllers/common_stage_functions.h"

#include <memory>
#include <string>

#include "installer/controllers/download_progress_relay.h"
#include "installer/controllers/pipeline_stages.h"
#include "installer/platform/deployers.h"
#include "installer/trust/run_folder.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/deploy_to_dst_path.h"
#include "libs/installer/implementation/stages/deployer_selection.h"
#include "libs/installer/implementation/stages/inject_new_updater.h"
#include "libs/installer/implementation/stages/package_download.h"
#include "libs/installer/implementation/stages/remote_schema.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline.h"

namespace ovra::zenkard {

using pipeline::PipelineView;

void StageMoves::Next(const PipelineView& view) { view.pipeline->Next(); }

// Without a code the error_code already in the state is kept, and the error handler sees that one.
void StageMoves::Fail(const PipelineView& view, std::optional<InstallerErrorCode> code) {
    if (code) state_.error_code = *code;
    MoveToErrorHandler(view);
}

// With no moves given, plain StageMoves on the same state are used. The pointer is tested before
// it is moved from, and every function made later shares the one object.
CommonStageFunctions::CommonStageFunctions(InstallerAppContext& app, PipelineContext& state,
                                           std::shared_ptr<StageMoves> moves)
    : app_(app),
      state_(state),
      moves_(moves ? std::move(moves) : std::make_shared<StageMoves>(state)) {}

StageFunction<SetupUrls> CommonStageFunctions::SetupUrlsDo() const {
    // The lambda holds its own shared pointer to the moves, which keeps them alive after the
    // object that made the function is gone. The state is held by reference and must outlive the
    // pipeline.
    return [&state = state_, moves = moves_](SetupUrls& stage, const PipelineView& view) {
        // The target must be settled by now: in the full install the user's choice is stored by
        // WaitUserPreferences, well before this stage.
        UpdateUrls urls = stage.Do(state.target);
        state.version_url = std::move(urls.version_url);
        state.schema_url = std::move(urls.schema_url);
        state.download_url = std::move(urls.download_url);
        moves->Next(view);
    };
}

StageFunction<GetSchema> CommonStageFunctions::GetSchemaDo() const {
    return [&state = state_, moves = moves_](GetSchema& stage, const PipelineView& view) {
        std::optional<Schema> schema = stage.Do(state.schema_url);
        if (!schema) {
            moves->Fail(view, InstallerErrorCode::SchemaNotObtained);
            // Fail returns like any other call, so without this return the empty optional would be
            // dereferenced below. The other failure branches leave for the same reason.
            return;
        }
        state.schema = std::move(*schema);
        moves->Next(view);
    };
}

StageFunction<SelectDownloadDsts> CommonStageFunctions::SelectDownloadDstsDo() const {
    return [&state = state_, moves = moves_](SelectDownloadDsts& stage, const PipelineView& view) {
        // Needs schema_file, which SelectSchemaFileDo stores, so a schema selection stage has to
        // come earlier.
        std::optional<boost::filesystem::path> dst = stage.Do(state.schema_file.download_name);
        if (!dst) {
            ZK_LOG_ERROR(L"Unable select download path");
            // No folder for the package could be written.
            moves->Fail(view, InstallerErrorCode::DeploymentFailed);
            return;
        }
        // For now this is only the destination; DownloadArchiveDo later replaces it with the path
        // its stage returns.
        state.archive_file = std::move(*dst);
        moves->Next(view);
    };
}

StageFunction<DownloadArchive> CommonStageFunctions::DownloadArchiveDo(
    DownloadProgress progress) const {
    // A null bus stands for hidden progress. It is chosen once, when the pipeline is built, and
    // the lambda keeps the pointer by value.
    EventSystem* bus = progress == DownloadProgress::Shown ? &app_.GetEventSystem() : nullptr;
    return
        [&state = state_, moves = moves_, bus](DownloadArchive& stage, const PipelineView& view) {
            std::optional<boost::filesystem::path> file;
            {
                // The window follows the download only while it runs.
                std::optional<DownloadProgressRelay> relay;
                if (bus) relay.emplace(*bus);
                // The slash is always added here between the base URL and the file name.
                file = stage.Do(state.download_url + "/" + state.schema_file.download_name,
                                state.archive_file);
            }
            if (!file) {
                // A package that could not be written is no fault of the server's.
                moves->Fail(view, stage.LastFailure() == DownloadFailure::Write
                                      ? InstallerErrorCode::DeploymentFailed
                                      : InstallerErrorCode::SchemaNotObtained);
                return;
            }
            state.archive_file = std::move(*file);
            moves->Next(view);
        };
}

StageFunction<SelectDeployer> CommonStageFunctions::SelectDeployerDo() const {
    return [&state = state_, moves = moves_](SelectDeployer& stage, const PipelineView& view) {
        std::unique_ptr<deployers::Deployer> deployer = stage.Do(state.archive_file);
        if (!deployer) {
            ZK_LOG_ERROR(L"Select package manager error");
            moves->Fail(view, InstallerErrorCode::NoDeployer);
            return;
        }
        // The state owns the deployer from here on, because the updater preparation and the
        // deployment both use it.
        state.deployer = std::move(deployer);
        moves->Next(view);
    };
}

StageFunction<GetUserInfo> CommonStageFunctions::GetUserInfoDo() const {
    return [&state = state_, moves = moves_](GetUserInfo& stage, const PipelineView& view) {
        state.per_user = stage.Do();
        ZK_LOG_DEBUG(L"GetUserInfo => per_user=%1%", state.per_user ? L"true" : L"false");
        moves->Next(view);
    };
}

StageFunction<GetTmpInstallDir> CommonStageFunctions::GetTmpInstallDirDo() const {
    return [&state = state_, moves = moves_](GetTmpInstallDir& stage, const PipelineView& view) {
        std::optional<boost::filesystem::path> dir = stage.Do();
        // No code is passed, so the error_code set earlier stays.
        if (!dir) return moves->Fail(view);
        state.install_path = std::move(*dir);
        moves->Next(view);
    };
}

StageFunction<PrepareNewUpdater> CommonStageFunctions::PrepareNewUpdaterDo() const {
    // Only an rpm deployer gets past the type test. For another kind the stage moves on without
    // preparing a copy, and InjectNewUpdater then has none to rename and has to write one itself.
    return [&state = state_, moves = moves_](PrepareNewUpdater& stage, const PipelineView& view) {
        // An archive's deployment replaces the whole folder, a copy written into it before
        // included: its copy is written after it.
        if (!dynamic_cast<deployers::RpmDeployer*>(state.deployer.get())) {
            moves->Next(view);
            return;
        }
        state.prepared_updater = stage.Do(state.install_path);
        if (!state.prepared_updater) {
            ZK_LOG_ERROR(L"Prepare updater error");
            moves->Fail(view, InstallerErrorCode::DeploymentFailed);
            return;
        }
        moves->Next(view);
    };
}

StageFunction<DeployToDstPath> CommonStageFunctions::DeployToDstPathDo(DeployFor deploy_for,
                                                                       bool show_progress) const {
    EventSystem* bus = show_progress ? &app_.GetEventSystem() : nullptr;
    return [&app = app_, &state = state_, moves = moves_, deploy_for, bus](
               DeployToDstPath& stage, const PipelineView& view) {
        // ThisUser gives true even when the stored per_user is false; StoredChoice passes the
        // stored value on, so false stays false.
        const bool per_user = deploy_for == DeployFor::ThisUser || state.per_user;
        // An rpm transaction is never left to itself: a cancel now waits for its end.
        app.cancel.MarkMustFinish();
        // SelectDeployer must have stored a deployer before this, since it is dereferenced here
        // and again in the failure branch.
        std::optional<boost::filesystem::path> deployed =
            stage.Do(*state.deployer, state.install_path, per_user);
        if (!deployed) {
            ZK_LOG_ERROR(L"Deploy to dst error");
            // A file rpm or the archive reader could not read is said as a damaged archive;
            // a package rpm read and would not install, with rpm's reason; the rest as a
            // write failure.
            InstallerErrorCode code = InstallerErrorCode::DeploymentFailed;
            // The order decides between the two answers: a deployer that reports a refused package
            // yields NoDeployer even if it also has a refusal text, and error_reason is then left
            // alone.
            if (state.deployer->PackageRefused()) {
                code = InstallerErrorCode::NoDeployer;
            } else if (!state.deployer->Refusal().empty()) {
                code = InstallerErrorCode::PackageManagerRefused;
                state.error_reason = state.deployer->Refusal();
            }
            moves->Fail(view, code);
            return;
        }
        // A folder the deployer left as this run's own goes when the run fails.
        if (std::shared_ptr<RunFolder> folder = RunFolder::Take(*deployed)) {
            state.launch_cleanup.AddAction([folder] { folder->Remove(); });
        }
        state.installed_path = std::move(*deployed);
        state.installed_version = state.deployer->InstalledVersion();
        // The download fills at most the first 80 percent, so 98 shows the deployment as done and
        // still leaves a little for the stages after it.
        if (bus) bus->Emit<status::Progress>(98);
        moves->Next(view);
    };
}

StageFunction<InjectNewUpdater> CommonStageFunctions::InjectNewUpdaterDo() const {
    return [&state = state_, moves = moves_](InjectNewUpdater& stage, const PipelineView& view) {
        boost::filesystem::path copy;
        // A copy prepared before the deployment only needs renaming.
        const bool injected = stage.Do(state.installed_path.value(), copy, state.prepared_updater);
        // Dropped before the result is tested, so that success and failure alike leave no prepared
        // copy in the state.
        state.prepared_updater.reset();
        if (!injected) {
            ZK_LOG_ERROR(L"Inject updater error");
            moves->Fail(view, InstallerErrorCode::DeploymentFailed);
            return;
        }
        // Set only once the copy is in place; a failed injection leaves the flag as it was.
        state.updater_injected = true;
        moves->Next(view);
    };
}

StageFunction<CleanUpAfterInstall> CommonStageFunctions::CleanUpAfterInstallDo(
    std::optional<InstallerErrorCode> failure_code) const {
    return [&app = app_, &state = state_, moves = moves_, failure_code](CleanUpAfterInstall& stage,
                                                                        const PipelineView& view) {
        if (!stage.Do(state.debug, state.install_cleanup, app.tempCleanup)) {
            // The caller picks the code: the full install passes DeploymentFailed, while nullopt
            // keeps the error_code already stored.
            moves->Fail(view, failure_code);
            return;
        }
        moves->Next(view);
    };
}

StageFunction<SelectAppLauncher> CommonStageFunctions::SelectAppLauncherDo() const {
    return [&state = state_, moves = moves_](SelectAppLauncher& stage, const PipelineView& view) {
        // A null launcher is stored as it is and does not fail here.
        state.app_launcher = stage.Do();
        moves->Next(view);
    };
}

}  // namespace ovra::zenkard
