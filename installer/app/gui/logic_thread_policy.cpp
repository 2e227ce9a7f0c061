/*
 * Runs the task queue in passes on the logic thread and stops after Events::System::Exit. The exit
 * handler and ThreadMain share only the atomic stop flag, so the exit may come from another
 * thread.
 */
#include "installer/app/gui/logic_thread_policy.h"

#include <exception>
#include <memory>

#include "installer/app/event_queuer.h"
#include "installer/app/events.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

LogicThreadPolicy::LogicThreadPolicy(IController& controller, std::mutex& uiMutex,
                                     EventSystem& eventSystem,
                                     task_queue::TaskQueueSystem& taskQueue)
    : controller_(controller),
      uiMutex_(uiMutex),
      eventSystem_(eventSystem),
      taskQueue_(taskQueue),
      connector_(eventSystem) {
    connector_.Connect<Events::System::Exit>([this](const Events::System::Exit&) {
        // Set before the push, so that the pass it wakes finds the flag.
        stop_.exchange(true);
        // The push wakes the thread when the exit comes from elsewhere while it sleeps.
        EventQueuer{&taskQueue_, &eventSystem_}.Emit<Events::System::RedrawUiEvent>();
    });
}

bool LogicThreadPolicy::ThreadMain() {
    std::unique_lock lock(uiMutex_);
    std::unique_ptr<task_queue::Waiter> waiter;
    try {
        waiter = taskQueue_.ProcessTasks();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Исключение при обработке очереди: %1%",
                     DecodeToWString(BinaryStringView(e.what()), Encoding::UTF8));
    } catch (...) {
        ZK_LOG_ERROR(L"Неизвестное исключение");
    }
    // Checked after the tasks, so an exit raised by one of them ends the thread without a sleep.
    if (stop_.load()) {
        ZK_LOG_TRACE(L"EXITING THE APPLICATION");
        return true;
    }
    // Sleeping with the mutex held would block the other users of the UI mutex until a task came.
    lock.unlock();
    // After an exception there is no waiter, and the next pass follows without a sleep.
    if (waiter) waiter->Wait();
    return false;
}

}  // namespace ovra::zenkard
