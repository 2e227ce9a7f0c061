/*
 * Drains a queue of functions on threads created anew for each ExecuteTasks call. The calling
 * thread starts the workers and joins them, while each worker pops one task at a time under lock_
 * and runs it with the lock released. Queueing and the size check take no lock, so they rely on no
 * worker running at that time.
 */
#include "base/process/scoped_thread_pool.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "base/process/thread_name.h"

namespace ovra {

ScopedThreadPool::ScopedThreadPool(std::wstring name,
                                   std::function<void(std::exception_ptr)> onError)
    : name_(std::move(name)),
      threadCount_(std::thread::hardware_concurrency()),
      onError_(std::move(onError)) {}

ScopedThreadPool::~ScopedThreadPool() = default;

void ScopedThreadPool::SetThreadCount(unsigned long count) { threadCount_ = count; }

void ScopedThreadPool::AddTask(std::function<void()> task) { tasks_.push_back(std::move(task)); }

void ScopedThreadPool::ExecuteTasks(ScopedThreadPoolObserver* observer) {
    // Never more workers than tasks: a limit of 8 with 2 tasks starts 2.
    const unsigned long workerCount =
        std::min<unsigned long>(threadCount_, static_cast<unsigned long>(tasks_.size()));
    if (observer) observer->OnExecuteStart(workerCount);
    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    try {
        for (unsigned long i = 0; i < workerCount; ++i) {
            workers.emplace_back(&ScopedThreadPool::InfiniteWorkFunction, this, observer);
        }
    } catch (...) {
        // Destroying a joinable std::thread would end the process, and the started workers
        // use this pool: let them finish the queue first.
        for (std::thread& worker : workers) worker.join();
        // On this path the observer hears neither OnAllWorkersStarted nor OnExecuteFinish.
        throw;
    }
    // Short tasks may already have finished by now.
    if (observer) observer->OnAllWorkersStarted();
    for (std::thread& worker : workers) worker.join();
    if (observer) observer->OnExecuteFinish();
}

void ScopedThreadPool::InfiniteWorkFunction(ScopedThreadPool* pool,
                                            ScopedThreadPoolObserver* observer) {
    if (observer) observer->OnWorkerStart();
    SetCurrentThreadName(StringView(pool->name_));
    for (;;) {
        // Declared inside the loop, so a finished task and its captures are destroyed outside the
        // lock, before the next is taken.
        std::function<void()> task;
        {
            // The empty check and the pop share one lock; otherwise two workers could both go for
            // the last task.
            std::lock_guard<std::mutex> guard(pool->lock_);
            if (pool->tasks_.empty()) break;
            task = std::move(pool->tasks_.front());
            pool->tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            if (pool->onError_) pool->onError_(std::current_exception());
        }
    }
    if (observer) observer->OnWorkerFinish();
}

}  // namespace ovra
