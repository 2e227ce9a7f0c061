// The work of the GUI shell's logic thread: pass after pass over the task queue, each under
// the UI mutex, sleeping between passes without it, until Events::System::Exit.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "installer/app/controlled_thread.h"
#include "installer/app/controller.h"
#include "installer/app/event_system.h"
#include "installer/app/task_queue.h"

namespace ovra::zenkard {

class LogicThreadPolicy final : public threading::IControlledThreadPolicy {
public:
    // Connects its handler of Events::System::Exit (connect it before any other, so that
    // it runs first): the stop flag is set and a redraw is posted, which wakes a sleeping
    // pass. All four must outlive the policy.
    LogicThreadPolicy(IController& controller, std::mutex& uiMutex, EventSystem& eventSystem,
                      task_queue::TaskQueueSystem& taskQueue);

    void OnStart() override {}
    void OnStopRequested(std::thread::id) override {}
    void OnStopped() override {}
    bool Initialize() override { return true; }
    // One pass: the ready tasks run under the UI mutex (an exception is logged and ends the
    // pass); then, unless the exit came, the thread sleeps until a task is pushed. True
    // when the thread is to stop.
    bool ThreadMain() override;
    void OnException(const std::exception*) override {}
    void OnExit() override {}

private:
    [[maybe_unused]] IController& controller_;
    std::mutex& uiMutex_;
    EventSystem& eventSystem_;
    task_queue::TaskQueueSystem& taskQueue_;
    EventConnector connector_;
    std::atomic<bool> stop_{false};
};

}  // namespace ovra::zenkard
