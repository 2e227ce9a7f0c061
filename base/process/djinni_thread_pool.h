// A small pool for native-bridge calls: DjinniThreadPool::ExecuteTask runs one task on a
// worker thread named "DjinniBridge" and blocks the caller until it has run. Workers are
// reused; at most a configurable number of idle ones (10 by default) are kept. Beside it, a
// per-thread switch for threaded native bridges, which the pool itself does not read.
//
//   class Call : public ovra::djinni_util::detail::DjinniTaskBase {
//   public:
//       int result = 0;
//       void Run() override { result = 42; }   // the bridge call; must not throw
//   };
//   int CallOnBridgeThread() {
//       Call call;
//       ovra::djinni_util::detail::DjinniThreadPool::GetDefault().ExecuteTask(call);
//       return call.result;
//   }
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/process/waitable.h"

namespace ovra::djinni_util {

// Sets the calling thread's switch; nothing clears it.
void EnableThreadedNativeBridges();
// The calling thread's switch; false on a thread that never enabled it.
bool IsThreadedNativeBridgeEnabled();

namespace detail {

// One task; owned by the caller of ExecuteTask. Run must not throw: an exception leaving it
// ends the process.
class DjinniTaskBase {
public:
    virtual ~DjinniTaskBase() = default;
    virtual void Run() = 0;
};

// One worker: its thread starts when it is built and ends when the last reference goes.
class DjinniTaskLauncher {
public:
    // Throws std::system_error when the thread cannot be started.
    DjinniTaskLauncher();
    DjinniTaskLauncher(const DjinniTaskLauncher&) = delete;
    DjinniTaskLauncher& operator=(const DjinniTaskLauncher&) = delete;
    // Stops and joins the thread; a failure there ends the process.
    ~DjinniTaskLauncher();

    // Hands `task` to the worker and returns when it has run.
    void Execute(DjinniTaskBase& task);

private:
    void ThreadMain();

    DjinniTaskBase* task_ = nullptr;
    ResetCondition done_;
    bool stop_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

class DjinniThreadPool {
public:
    // No workers; at most 10 idle ones kept.
    DjinniThreadPool() = default;
    DjinniThreadPool(const DjinniThreadPool&) = delete;
    DjinniThreadPool& operator=(const DjinniThreadPool&) = delete;
    // Ends the idle workers.
    ~DjinniThreadPool();

    // The process-wide pool, built on first use and destroyed at exit.
    static DjinniThreadPool& GetDefault();

    // Runs `task` on an idle worker, or on a new one when none is idle, and returns when it
    // has run. Any number of threads may call it at once. Throws std::system_error when a
    // new worker cannot be started (the task is then not run).
    void ExecuteTask(DjinniTaskBase& task);
    // Keeps at most `count` idle workers from now on; ends the most recently returned
    // surplus ones.
    void SetMaxIdleThreadCount(unsigned long count);
    unsigned long IdleThreadCount() const;

private:
    std::vector<std::shared_ptr<DjinniTaskLauncher>> idle_;
    mutable std::mutex lock_;
    unsigned long maxIdle_ = 10;
};

}  // namespace detail
}  // namespace ovra::djinni_util
