// The seven pipeline controllers, one per run mode, and their common base. A controller
// owns its mode's pipeline and wires the pipeline's status events; in the console modes it
// also ends the run when the pipeline finishes.
//
// The pipelines themselves come with the install stages; until then a controller only
// connects its status handlers, the console modes end their run at once with exit code 1,
// and the window modes show the failure page, which the user closes.
#pragma once

#include <memory>

#include "installer/app/app_context.h"
#include "libs/pipeline/pipeline/pipeline_controller_base.h"

namespace ovra::zenkard {

// FULL_INSTALL: leaves status::Finished and the end of the run to the dialog controller.
class FullInstallerPipelineController : public PipelineControllerBase {
public:
    // Without a client the controller makes the installer's own.
    explicit FullInstallerPipelineController(InstallerAppContext& context,
                                             std::unique_ptr<IHttpClient> client = nullptr);
};

// PORTABLE: a successful status::Done ends the run with 0, a failed one with 1.
class PortableInstallerPipelineController : public PipelineControllerBase {
public:
    // Without a client the controller makes the installer's own.
    explicit PortableInstallerPipelineController(InstallerAppContext& context,
                                                 std::unique_ptr<IHttpClient> client = nullptr);
};

// CHECK_UPDATE.
class UpdateCheckPipelineController : public PipelineControllerBase {
public:
    // Without a client the controller makes the installer's own.
    explicit UpdateCheckPipelineController(InstallerAppContext& context,
                                           std::unique_ptr<IHttpClient> client = nullptr);
};

// SELF_UPDATE.
class SelfUpdatePipelineController : public PipelineControllerBase {
public:
    explicit SelfUpdatePipelineController(InstallerAppContext& context);
};

// DO_UPDATE: leaves status::Finished and the end of the run to the dialog controller.
class UpdatePipelineController : public PipelineControllerBase {
public:
    explicit UpdatePipelineController(InstallerAppContext& context);
};

// LAUNCHER: a successful status::Done ends the run with 0, a failed one with 1.
class LauncherPipelineController : public PipelineControllerBase {
public:
    explicit LauncherPipelineController(InstallerAppContext& context);
};

// ASK_UPDATE: leaves status::Finished and the end of the run to the dialog controller.
class UpdateWindowPipelineController : public PipelineControllerBase {
public:
    explicit UpdateWindowPipelineController(InstallerAppContext& context);
};

}  // namespace ovra::zenkard
