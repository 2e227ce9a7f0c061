// The application controller: the one controller a shell creates and drives. It owns the
// application context, picks the pipeline controller of the run mode (with the window's
// dialog controller first in the window modes) and turns events::ShouldClose into the
// application's exit event.
#pragma once

#include <memory>

#include "installer/app/app_context.h"
#include "installer/app/controller.h"
#include "installer/app/event_system.h"

namespace ovra::zenkard {

class AppController : public IController {
public:
    // For the GUI shell: the GUI context comes third, between the shell's second and third
    // objects.
    AppController(EventSystem& eventSystem, task_queue::QueueHandle& queueHandle,
                  GUIContext& guiContext, informers::InfoDataStorage& infoStorage,
                  CoroutineStack& coroutines, task_queue::TaskQueueSystem& taskQueue,
                  InstallerProgramOptionsData& options);
    // For the console shell: no GUI context.
    AppController(EventSystem& eventSystem, task_queue::QueueHandle& queueHandle,
                  informers::InfoDataStorage& infoStorage, CoroutineStack& coroutines,
                  task_queue::TaskQueueSystem& taskQueue, InstallerProgramOptionsData& options);
    // Destroys the pipeline controller, then the dialog controller, then its own
    // connections, then the context (whose temporary files are removed).
    ~AppController() override;

    // The dialog controller's Draw when there is one.
    void Draw() override;

    // Constructs a TController on the context.
    template <class TController>
    static std::unique_ptr<IController> MakeController(InstallerAppContext& context) {
        return std::make_unique<TController>(context);
    }

    InstallerAppContext& Context() { return context_; }
    bool HasDialogController() const { return dialogController_ != nullptr; }
    bool HasPipelineController() const { return pipelineController_ != nullptr; }

private:
    // Runs once, inside the constructor: the exit transfer, the self-removal option, the
    // controllers of the mode.
    void Init();

    InstallerAppContext context_;
    EventConnector connector_;
    std::unique_ptr<IController> dialogController_;
    std::unique_ptr<IController> pipelineController_;
};

}  // namespace ovra::zenkard
