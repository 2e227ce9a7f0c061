// The context that the application controller owns and hands by reference to every
// controller and stage: the shell's objects, the run's options, the GUI context (none in
// the console modes) and the application's temporary-file list.
#pragma once

#include <deque>
#include <utility>

#include "installer/app/event_queuer.h"
#include "installer/app/event_system.h"
#include "installer/app/installer_options.h"
#include "installer/app/run_cancel.h"
#include "installer/app/task_queue.h"
#include "installer/platform/info_data.h"
#include "installer/trust/temp_cleanup.h"

namespace ovra::zenkard {

class GUIContext;
class ICoInvoker;
class ICoYield;

// The running coroutines of the pipeline stages, innermost last.
using CoroutineStack = std::deque<std::pair<ICoInvoker*, ICoYield*>>;

// What coroutine waits and background calls need of the application: its event system, the
// queue of the logic thread and the stack of running coroutines.
struct AppContext {
    AppContext(EventSystem& events, SafeQueue& queue, informers::InfoDataStorage& info,
               CoroutineStack& coroutines, task_queue::TaskQueueSystem& tasks)
        : eventSystem(events),
          queueHandle(queue),
          infoStorage(info),
          coroutineStack(coroutines),
          taskQueue(tasks) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    EventSystem& GetEventSystem() const { return eventSystem; }
    // Posts emissions to the thread that runs the task queue.
    EventQueuer GetEventQueuer() const { return EventQueuer{&taskQueue, &eventSystem}; }

    EventSystem& eventSystem;
    SafeQueue& queueHandle;
    informers::InfoDataStorage& infoStorage;
    CoroutineStack& coroutineStack;
    task_queue::TaskQueueSystem& taskQueue;
};

// The installer's context: the shared part above, then the run's options, the GUI context
// (none in the console modes) and the application's temporary-file list.
struct InstallerAppContext : AppContext {
    InstallerAppContext(EventSystem& events, SafeQueue& queue, informers::InfoDataStorage& info,
                        CoroutineStack& coroutines, task_queue::TaskQueueSystem& tasks,
                        InstallerProgramOptionsData& opts, GUIContext* gui)
        : AppContext(events, queue, info, coroutines, tasks), options(opts), guiContext(gui) {}

    InstallerProgramOptionsData& options;
    GUIContext* guiContext;  // null in the console modes
    TempCleanup tempCleanup;
    // The user's confirmed cancel (or the window's loss), which every part of the run sees.
    RunCancel cancel;
};

}  // namespace ovra::zenkard
