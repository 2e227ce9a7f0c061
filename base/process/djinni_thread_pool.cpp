/*
 * Runs a task on another thread while its caller waits, reusing threads between calls. ExecuteTask
 * takes a launcher from the idle stack or makes one, hands it the task and puts it back if there
 * is room. Inside a launcher, `lock_` guards `task_` and `stop_`, `wake_` tells the worker that
 * one of them changed, and `done_` releases the caller.
 */
#include "base/process/djinni_thread_pool.h"

#include <exception>

#include "base/process/thread_name.h"

namespace ovra::djinni_util {

namespace {
thread_local bool threadedNativeBridges = false;
}  // namespace

void EnableThreadedNativeBridges() { threadedNativeBridges = true; }

bool IsThreadedNativeBridgeEnabled() { return threadedNativeBridges; }

namespace detail {

// The thread may run at once; `thread_` is declared last, so the members it uses are already
// built.
DjinniTaskLauncher::DjinniTaskLauncher() : thread_([this] { ThreadMain(); }) {}

DjinniTaskLauncher::~DjinniTaskLauncher() {
    try {
        {
            // Setting the flag under the lock keeps the worker from missing it between its check
            // and its wait.
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    } catch (...) {
        // A worker that cannot be stopped would run on over freed members.
        std::terminate();
    }
}

void DjinniTaskLauncher::Execute(DjinniTaskBase& task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Clears the previous task's completion before the new task is visible; otherwise the wait
        // below could return early.
        done_.Reset();
        task_ = &task;
    }
    wake_.notify_one();
    done_.Wait();
}

void DjinniTaskLauncher::ThreadMain() {
    SetCurrentThreadName(StringView(L"DjinniBridge"));
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        if (task_) {
            // Runs with `lock_` held, so stopping the launcher waits for the task to finish.
            task_->Run();
            // The task belongs to the caller, who may destroy it once released, so the pointer is
            // dropped first.
            task_ = nullptr;
            done_.SetReady();
        } else {
            wake_.wait(guard);
        }
    }
}

DjinniThreadPool::~DjinniThreadPool() = default;

DjinniThreadPool& DjinniThreadPool::GetDefault() {
    static DjinniThreadPool pool;
    return pool;
}

void DjinniThreadPool::ExecuteTask(DjinniTaskBase& task) {
    std::shared_ptr<DjinniTaskLauncher> worker;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!idle_.empty()) {
            worker = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // Built outside the pool's lock, so starting a thread does not hold up other callers.
    if (!worker) worker = std::make_shared<DjinniTaskLauncher>();
    worker->Execute(task);
    // Destroyed before `worker`, so a surplus thread is joined after the pool is unlocked.
    std::lock_guard<std::mutex> guard(lock_);
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(worker));
    // Otherwise the worker ends when `worker` goes.
}

void DjinniThreadPool::SetMaxIdleThreadCount(unsigned long count) {
    std::lock_guard<std::mutex> guard(lock_);
    maxIdle_ = count;
    if (idle_.size() > count) idle_.resize(count);
}

unsigned long DjinniThreadPool::IdleThreadCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<unsigned long>(idle_.size());
}

}  // namespace detail
}  // namespace ovra::djinni_util
