// The stage that takes the install folder as the installed application's folder when the
// pipeline deploys nothing itself (the update window).
#pragma once

#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard::set_real_install_path {

// Copies install_path into installed_path; false (after WARNING) when install_path is
// empty.
bool SetForBrisel(PipelineContext& context);

}  // namespace ovra::zenkard::set_real_install_path

namespace ovra::zenkard {

// The stage over SetForBrisel.
class SetRealInstallPath {
public:
    explicit SetRealInstallPath(PipelineContext& context) : context_(context) {}
    bool Do() { return set_real_install_path::SetForBrisel(context_); }

private:
    PipelineContext& context_;
};

}  // namespace ovra::zenkard
