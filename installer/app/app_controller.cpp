/*
 * Sets up one run of the application: both constructors fill the context and then call Init, which
 * routes the close event to the application's exit and builds the controllers that fit the run
 * mode. After that, events and queued tasks drive the work, and Draw only forwards to the dialog
 * controller where the mode has one. The context and the connector outlive both controllers, so
 * either can be destroyed while they still exist.
 */
#include "installer/app/app_controller.h"

#include "installer/app/events.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/controllers/pipeline_controllers.h"

namespace ovra::zenkard {

AppController::AppController(EventSystem& eventSystem, task_queue::QueueHandle& queueHandle,
                             GUIContext& guiContext, informers::InfoDataStorage& infoStorage,
                             CoroutineStack& coroutines, task_queue::TaskQueueSystem& taskQueue,
                             InstallerProgramOptionsData& options)
    : context_(eventSystem, queueHandle, infoStorage, coroutines, taskQueue, options, &guiContext),
      connector_(eventSystem) {
    Init();
}

AppController::AppController(EventSystem& eventSystem, task_queue::QueueHandle& queueHandle,
                             informers::InfoDataStorage& infoStorage, CoroutineStack& coroutines,
                             task_queue::TaskQueueSystem& taskQueue,
                             InstallerProgramOptionsData& options)
    : context_(eventSystem, queueHandle, infoStorage, coroutines, taskQueue, options, nullptr),
      connector_(eventSystem) {
    Init();
}

AppController::~AppController() {
    // The pipeline controller was made last and goes first, while the dialog controller and the
    // context it was built on still exist.
    pipelineController_.reset();
    dialogController_.reset();
}

void AppController::Draw() {
    if (dialogController_) dialogController_->Draw();
}

void AppController::Init() {
    // Connected before the controllers are built, so a close request raised during their
    // construction is already passed on. The code is carried over: ShouldClose(5) becomes Exit
    // with 5.
    connector_.SetupTransfer<events::ShouldClose, Events::System::Exit>(&events::ShouldClose::code);

    const InstallerProgramOptionsData& options = context_.options;
    // An option that was not given counts as false. When it is set, this block only writes log
    // lines, and the warning appears only if an installed folder is found.
    if (options.suicide.value.value_or(false)) {
        ZK_LOG_DEBUG(L"Setup suicide");
        const std::unique_ptr<IPlatformDirs> dirs = CreatePlatformDirsLinux();
        if (std::optional<boost::filesystem::path> folder = dirs->GetInstalledAppPath(true)) {
            ZK_LOG_WARNING(L"Do not setup suicide for path %1%", PathToWide(*folder));
        }
    }

    const InstallerMode mode = options.mode.value.value_or(InstallerMode::PORTABLE);
    ZK_LOG_DEBUG(L"Setup pipeline for mode %1%", ToString(mode));

    // There is no default case: a value outside the enumerators leaves both pointers empty and is
    // handled after the switch.
    switch (mode) {
        case InstallerMode::PORTABLE:
            pipelineController_ = MakeController<PortableInstallerPipelineController>(context_);
            break;
        case InstallerMode::FULL_INSTALL:
            dialogController_ = MakeController<InstallationPropertiesDialogController>(context_);
            pipelineController_ = MakeController<FullInstallerPipelineController>(context_);
            break;
        case InstallerMode::CHECK_UPDATE:
            pipelineController_ = MakeController<UpdateCheckPipelineController>(context_);
            break;
        case InstallerMode::SELF_UPDATE:
            pipelineController_ = MakeController<SelfUpdatePipelineController>(context_);
            break;
        case InstallerMode::DO_UPDATE:
            dialogController_ = MakeController<InstallationPropertiesDialogController>(context_);
            pipelineController_ = MakeController<UpdatePipelineController>(context_);
            break;
        case InstallerMode::LAUNCHER:
            pipelineController_ = MakeController<LauncherPipelineController>(context_);
            break;
        case InstallerMode::ASK_UPDATE:
            dialogController_ = MakeController<InstallationPropertiesDialogController>(context_);
            pipelineController_ = MakeController<UpdateWindowPipelineController>(context_);
            break;
    }
    if (!pipelineController_) {
        // Nothing would ever end the run: let the task loop end it with exit code 1.
        ZK_LOG_ERROR(L"No pipeline controller for mode %1%", ToString(mode));
        // Queued, not emitted at once: Application::Execute connects its exit handlers only after
        // the controller is built, so an exit raised directly from here would reach neither of
        // them.
        context_.GetEventQueuer().Emit<events::ShouldClose>(1);
    }
}

}  // namespace ovra::zenkard
