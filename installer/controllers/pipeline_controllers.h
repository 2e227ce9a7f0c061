// The seven pipeline controllers, one per run mode, and their common base. A controller
// builds its mode's pipeline and starts it, and wires the pipeline's status events; in the
// console modes it also ends the run when the pipeline finishes. Each controller's pipeline
// is in its own file.
#pragma once

#include <memory>

#include "installer/app/app_context.h"
#include "installer/app/events.h"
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
    // Without a client the controller makes the installer's own.
    explicit SelfUpdatePipelineController(InstallerAppContext& context,
                                          std::unique_ptr<IHttpClient> client = nullptr);
};

// DO_UPDATE: leaves status::Finished and the end of the run to the dialog controller.
class UpdatePipelineController : public PipelineControllerBase {
public:
    // Without a client the controller makes the installer's own.
    explicit UpdatePipelineController(InstallerAppContext& context,
                                      std::unique_ptr<IHttpClient> client = nullptr);
};

// LAUNCHER: ends the run with 0 once the application is started, 43 when no usable one is
// installed and none may be fetched, 1 after a failure (a failed status::Done).
class LauncherPipelineController : public PipelineControllerBase {
public:
    // Without a client the controller makes the installer's own.
    explicit LauncherPipelineController(InstallerAppContext& context,
                                        std::unique_ptr<IHttpClient> client = nullptr);
};

// ASK_UPDATE: leaves status::Finished and the end of the run to the dialog controller. A
// close of the offer confirmed before it is shown declines it: the installed application
// starts once the schema is known, without waiting for the version document.
class UpdateWindowPipelineController : public PipelineControllerBase {
public:
    // Without a client the controller makes the installer's own.
    explicit UpdateWindowPipelineController(InstallerAppContext& context,
                                            std::unique_ptr<IHttpClient> client = nullptr);

private:
    // The error code the failure page shows.
    InstallerErrorCode FailureCode() const;

    // The user declined the offer (logic thread only).
    bool declined_ = false;
};

}  // namespace ovra::zenkard
