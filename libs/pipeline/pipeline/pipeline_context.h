// The state the stages of one pipeline share, filled from the program options when the
// controller is built and living as long as the controller.
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/app/application_version.h"
#include "installer/app/events.h"
#include "installer/app/installer_options.h"
#include "installer/app/option_meta.h"
#include "installer/platform/app_launcher.h"
#include "installer/platform/deployers.h"
#include "installer/trust/temp_cleanup.h"
#include "installer/trust/temp_root.h"
#include "libs/installer/implementation/stages/executable_paths.h"
#include "libs/installer/implementation/stages/schema.h"

namespace ovra::zenkard {

namespace impl {
class PreparedMaintenanceCopy;
}  // namespace impl

struct PipelineContext {
    boost::filesystem::path install_path;
    boost::filesystem::path archive_file;
    ServerType server_type = ServerType::Production;
    InstallerTarget target = InstallerTarget::KvetAdmin;
    ApplicationVersion local_version;
    bool debug = false;
    InstallerModeVersion installer_mode_version = InstallerModeVersion::Legacy;
    std::optional<PreferenceIssues> preference_issues;
    std::string version_url;
    std::string schema_url;
    std::string download_url;
    ApplicationVersion remote_version;
    Schema schema;
    SchemaFile schema_file;
    bool per_user = false;
    // The run's temporary folder, decided once for every stage and started installer.
    RunTempFolder temp_folder;
    std::string maintenance_tmp_dir;
    std::string maintenance_install_path;
    std::unique_ptr<deployers::Deployer> deployer;
    std::unique_ptr<deployers::DeployQuerier> deploy_querier;
    std::string app_identifier;
    TempCleanup install_cleanup;
    std::unique_ptr<app_launcher::AppLauncher> app_launcher;
    std::vector<OptionMeta> run_args;
    std::optional<boost::filesystem::path> installed_path;
    // The deployed package's version as its package manager gives it (UTF-8); empty when
    // it is not known.
    std::string installed_version;
    // A maintenance copy written before the deployment, renamed into place after it.
    std::shared_ptr<impl::PreparedMaintenanceCopy> prepared_updater;
    // The deployed folder has its new maintenance copy.
    bool updater_injected = false;
    std::optional<ExecutablePaths> executable_paths;
    TempCleanup launch_cleanup;
    std::optional<InstallerMode> maintenance_mode;
    bool hand_over_temp_files = false;
    InstallerExitCode exit_code = 0;
    InstallerErrorCode error_code = InstallerErrorCode::None;
    // With PackageManagerRefused: the package manager's reason; with NoLauncher: the trust
    // rules' refusal of the program, when they refused it (UTF-8).
    std::string error_reason;
};

// Fills the fields that come from the options; `installerVersion` is the local version in
// the self-update mode when no application version is given.
void FillPipelineContext(PipelineContext& context, const InstallerProgramOptionsData& options,
                         const ApplicationVersion& installerVersion);

}  // namespace ovra::zenkard
