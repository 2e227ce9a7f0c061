// ovra::ScopedThreadPool: a batch runner. Functions are queued, then ExecuteTasks runs them
// all on named worker threads that exist only for that call, and returns when every queued
// function has run. A function that throws does not stop the batch: its exception goes to
// the error callback.
//
//   void Unpack(const std::wstring& file) { /* may throw */ }
//   void UnpackAll(const std::vector<std::wstring>& files) {
//       ovra::ScopedThreadPool pool(L"Unpack", [](std::exception_ptr e) { /* report e */ });
//       for (auto& file : files) pool.AddTask([&file] { Unpack(file); });
//       pool.ExecuteTasks(nullptr);
//   }
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

// Hears one batch. OnExecuteStart, OnAllWorkersStarted and OnExecuteFinish run on the
// thread that called ExecuteTasks; OnWorkerStart and OnWorkerFinish on each worker,
// concurrently with one another.
class ScopedThreadPoolObserver {
public:
    virtual ~ScopedThreadPoolObserver() = default;
    virtual void OnExecuteStart(unsigned long workerCount) = 0;
    virtual void OnAllWorkersStarted() = 0;
    virtual void OnExecuteFinish() = 0;
    virtual void OnWorkerStart() = 0;
    virtual void OnWorkerFinish() = 0;
};

class ScopedThreadPool {
public:
    // At most as many workers as the hardware runs threads. `onError` (may be empty)
    // receives, on the worker, each exception a task throws; it must not throw.
    ScopedThreadPool(std::wstring name, std::function<void(std::exception_ptr)> onError);
    ScopedThreadPool(const ScopedThreadPool&) = delete;
    ScopedThreadPool& operator=(const ScopedThreadPool&) = delete;
    // Tasks still queued are destroyed without running.
    ~ScopedThreadPool();

    // The largest number of workers of the next ExecuteTasks; 0 runs nothing.
    void SetThreadCount(unsigned long count);
    // Queues `task`. Not while ExecuteTasks runs, and never from inside a task.
    void AddTask(std::function<void()> task);
    // Runs every queued task once, on min(thread count, queued tasks) workers named after
    // the pool, and returns when all have run. `observer` may be null. Called by one thread
    // at a time. Throws std::system_error when a worker cannot be started; the workers
    // already started then finish the queue before this returns.
    void ExecuteTasks(ScopedThreadPoolObserver* observer);

    // The body of each worker: takes tasks from the queue until it is empty.
    static void InfiniteWorkFunction(ScopedThreadPool* pool, ScopedThreadPoolObserver* observer);

private:
    std::deque<std::function<void()>> tasks_;
    std::wstring name_;
    unsigned long threadCount_;
    std::mutex lock_;
    std::function<void(std::exception_ptr)> onError_;
};

}  // namespace ovra
