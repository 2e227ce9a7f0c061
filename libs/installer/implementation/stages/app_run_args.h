// The command lines of the installed application: after a full installation (or for an
// application found installed), for a portable copy and after an update. Each stage
// replaces the pipeline context's run_args, which RunApp renders into words.
//
//   SetupPortableAppRunArgs(app, shared).Do();   // common options, then --no_update
//                                                // --portable --suicide
#pragma once

#include "installer/app/app_context.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

// The installer's common options (guid, connect, role, sid, server_type, sess_id,
// just_run, service), passed on as they were given. Returns true.
class SetupAppRunArgs {
public:
    SetupAppRunArgs(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    bool Do();

private:
    InstallerAppContext& app_;
    PipelineContext& context_;
};

// The common options, then "--no_update", "--portable" and "--suicide": the copy neither
// updates itself nor outlives its run. Returns true.
class SetupPortableAppRunArgs {
public:
    SetupPortableAppRunArgs(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    bool Do();

private:
    InstallerAppContext& app_;
    PipelineContext& context_;
};

// The common options, then "--no_update", "--multi_start" and "--force_set_double_start":
// the updated application starts even while its old instance still ends. Returns true.
class SetupUpdatedAppRunArgs {
public:
    SetupUpdatedAppRunArgs(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    bool Do();

private:
    InstallerAppContext& app_;
    PipelineContext& context_;
};

}  // namespace ovra::zenkard
