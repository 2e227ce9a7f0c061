/*
 * Picks the mode of a maintenance run and builds that run's command line. HandleOldMaintenanceArgs
 * goes first, because it leaves the mode and the hand-over flag in the shared context, where
 * SetupInstallerArgs reads them.
 */
#include "libs/installer/implementation/stages/installer_run_args.h"

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

void HandleOldMaintenanceArgs::Do() {
    if (context_.installer_mode_version != InstallerModeVersion::Legacy) {
        context_.maintenance_mode = InstallerMode::SELF_UPDATE;
        return;
    }
    context_.maintenance_mode = InstallerMode::DO_UPDATE;
    context_.hand_over_temp_files = true;
}

void SetupInstallerArgs::Do() {
    // Works on a copy, so the resets and overrides below do not reach the running installer's own
    // options.
    InstallerProgramOptionsData options = app_.options;
    options.unprivileged.value.reset();
    options.installer_archive_file.value.reset();
    options.archive_file.value.reset();
    options.installer_mode_version.value = InstallerModeVersion::Current;
    options.mode.value = context_.maintenance_mode.value();
    ZK_LOG_DEBUG(L"Will run maintenance mode %1%", ToString(*options.mode.value));
    if (context_.hand_over_temp_files) {
        // An explicit choice of the caller stands; otherwise the run removes what it got.
        if (!options.suicide.IsSet()) options.suicide.value = true;
        context_.launch_cleanup.TakeOver(app_.tempCleanup);
    } else {
        // Dropped even if given: neither --suicide nor --no-suicide is passed.
        options.suicide.value.reset();
    }
    context_.run_args = ToOptionMetaList(options);
}

}  // namespace ovra::zenkard
