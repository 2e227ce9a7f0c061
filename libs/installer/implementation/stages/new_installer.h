// Making a downloaded new installer the program that the self-update starts.
//
//   if (!PrepareNewInstaller(app, context).Do()) MoveToErrorHandler();
#pragma once

#include "installer/app/app_context.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

namespace prepare_new_installer {

// The context's installed_path (the deployed installer) becomes executable_paths and gets
// permissions 0755, set through a descriptor of the file itself (no link followed), once it
// MayStart in the folder that holds it; one in a folder listed in install_cleanup (the
// download folder the run made) only while that folder is still the one this run made and
// marked for it (HoldsRunMarkAt). Its
// clean-up entries (the file itself and any folder that holds it) move from install_cleanup
// to launch_cleanup, so that finishing this run never removes the installer it starts.
// False (after ERROR) when the folder is no longer the run's, the start rule refuses the
// file, or the permissions cannot be set.
bool PrepareForLinux(PipelineContext& context);

}  // namespace prepare_new_installer

class PrepareNewInstaller {
public:
    PrepareNewInstaller(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    bool Do() { return prepare_new_installer::PrepareForLinux(context_); }

private:
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] InstallerAppContext& app_;
    [[maybe_unused]] PipelineContext& context_;
};

}  // namespace ovra::zenkard
