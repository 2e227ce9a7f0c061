// The installer's own command line for a maintenance run, and the choice of that run's mode.
//
//   HandleOldMaintenanceArgs(shared).Do();   // maintenance_mode, hand_over_temp_files
//   SetupInstallerArgs(app, shared).Do();    // run_args: the installer's options, "--mode N"
#pragma once

#include "installer/app/app_context.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

// A run started by a current installer (installer_mode_version not 0) updates the
// installer itself (SELF_UPDATE); one started by an old maintenance copy does the update
// (DO_UPDATE) and hands its temporary files over to the run it starts.
class HandleOldMaintenanceArgs {
public:
    explicit HandleOldMaintenanceArgs(PipelineContext& context) : context_(context) {}
    void Do();

private:
    PipelineContext& context_;
};

// The installer's options as given, without "unprivileged", "archive_file" and
// "installer_archive_file", with "installer_mode_version" 1 and "mode" the context's
// maintenance_mode (which must be set). With hand_over_temp_files the run gets "--suicide"
// unless the option was given, and the application's temporary files move to the
// context's launch_cleanup; without it no "suicide" word is passed.
class SetupInstallerArgs {
public:
    SetupInstallerArgs(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    void Do();

private:
    InstallerAppContext& app_;
    PipelineContext& context_;
};

}  // namespace ovra::zenkard
