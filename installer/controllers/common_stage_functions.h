// The do-functions that several pipelines share. Each is built only from what really
// differs between the pipelines: the moves a stage makes (a cancellable install stops where
// the others move on), the error code a failure stores, the log line it writes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "installer/app/app_context.h"
#include "installer/app/event_system.h"
#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "libs/installer/implementation/stages/schema_file_selection.h"
#include "libs/pipeline/pipeline/pipeline_context.h"
#include "libs/pipeline/pipeline/stage.h"

namespace ovra::zenkard {

class SetupUrls;
class GetSchema;
class SelectDownloadDsts;
class DownloadArchive;
class SelectDeployer;
class GetUserInfo;
class GetTmpInstallDir;
class PrepareNewUpdater;
class DeployToDstPath;
class InjectNewUpdater;
class CleanUpAfterInstall;
class SelectAppLauncher;

template <class T>
using StageFunction = std::function<void(T&, const pipeline::PipelineView&)>;

// Where a stage goes on from: the next stage on success, the error handler on failure.
class StageMoves {
public:
    explicit StageMoves(PipelineContext& state) : state_(state) {}
    virtual ~StageMoves() = default;

    virtual void Next(const pipeline::PipelineView& view);
    // Stores `code` (when given) and moves to the error handler.
    virtual void Fail(const pipeline::PipelineView& view,
                      std::optional<InstallerErrorCode> code = std::nullopt);

protected:
    PipelineContext& state_;
};

// Whether the window follows the download's progress.
enum class DownloadProgress { Shown, Hidden };

// Whom a deployment is for: the user's choice stored in the run's state, or this user.
enum class DeployFor { StoredChoice, ThisUser };

// Makes the shared do-functions of one pipeline. The functions hold references to the
// state and the application, not to this object, which may go once the pipeline is built.
class CommonStageFunctions {
public:
    CommonStageFunctions(InstallerAppContext& app, PipelineContext& state,
                         std::shared_ptr<StageMoves> moves = nullptr);

    StageFunction<SetupUrls> SetupUrlsDo() const;
    StageFunction<GetSchema> GetSchemaDo() const;
    StageFunction<SelectDownloadDsts> SelectDownloadDstsDo() const;
    // Fails with DeploymentFailed when the package could not be written, with
    // SchemaNotObtained when it did not come.
    StageFunction<DownloadArchive> DownloadArchiveDo(DownloadProgress progress) const;
    StageFunction<SelectDeployer> SelectDeployerDo() const;
    StageFunction<GetUserInfo> GetUserInfoDo() const;
    // Sets install_path to a fresh name under the run's temporary folder; fails (no code of
    // its own) when the run has none.
    StageFunction<GetTmpInstallDir> GetTmpInstallDirDo() const;
    // Fails with DeploymentFailed when no maintenance copy can be prepared (the folder's
    // lock included).
    StageFunction<PrepareNewUpdater> PrepareNewUpdaterDo() const;
    // Shows 98 percent once deployed when `show_progress`. From its start a cancel of the
    // run waits for the deployment's end (RunCancel::MarkMustFinish). A deployed folder
    // that is still this run's own (RunFolder) is listed in launch_cleanup, so that it goes
    // unless the run disarms that list once the application runs from it. Fails with
    // NoDeployer when the deployer refused the package itself, else with DeploymentFailed.
    StageFunction<DeployToDstPath> DeployToDstPathDo(DeployFor deploy_for,
                                                     bool show_progress) const;
    StageFunction<InjectNewUpdater> InjectNewUpdaterDo() const;
    StageFunction<CleanUpAfterInstall> CleanUpAfterInstallDo(
        std::optional<InstallerErrorCode> failure_code) const;
    // Takes whatever launcher the stage selects; the run checks for one when it starts it.
    StageFunction<SelectAppLauncher> SelectAppLauncherDo() const;

    // For the SelectSchemaFile stages: `failure` is logged when no file fits. The server's
    // schema then offers nothing to download, which the failure page says as it says a
    // schema that never came.
    template <class Select>
    StageFunction<Select> SelectSchemaFileDo(const wchar_t* failure) const {
        return [&state = state_, moves = moves_, failure](Select& stage,
                                                          const pipeline::PipelineView& view) {
            std::optional<SchemaFile> file = stage.Do();
            if (!file) {
                ZK_LOG_ERROR(failure);
                moves->Fail(view, InstallerErrorCode::SchemaNotObtained);
                return;
            }
            state.schema_file = std::move(*file);
            moves->Next(view);
        };
    }

private:
    InstallerAppContext& app_;
    PipelineContext& state_;
    std::shared_ptr<StageMoves> moves_;
};

}  // namespace ovra::zenkard
