// The running installer as the program to start: the update window starts it again in
// maintenance mode.
#pragma once

#include <optional>

#include "installer/app/app_context.h"
#include "libs/installer/implementation/stages/executable_paths.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

class GetCurrentExecutable {
public:
    GetCurrentExecutable(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // The AppImage file the installer runs from ("APPIMAGE"), else the running executable;
    // empty (after ERROR) when neither is known.
    std::optional<ExecutablePaths> Do() const;

private:
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] InstallerAppContext& app_;
    [[maybe_unused]] PipelineContext& context_;
};

}  // namespace ovra::zenkard
