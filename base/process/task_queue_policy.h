// The first-in first-out queue of work items that thread pools drain: consumers sleep on
// the policy's semaphore, which AddTask posts once per task.
//
//   ovra::TaskQueuePolicy queue;
//   queue.AddTask(new ovra::FunctionObjectTask([] { /* the work */ }));
//   if (queue.TimedWait(1000)) {
//       std::unique_ptr<ovra::Task> task(queue.GetTask());   // null if another took it
//       if (task) task->Execute();
//   }
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "base/process/semaphore.h"

namespace ovra {

class Task {
public:
    Task() = default;
    virtual ~Task() = default;
    virtual void Execute() = 0;
};

class FunctionObjectTask : public Task {
public:
    explicit FunctionObjectTask(std::function<void()> f) : function_(std::move(f)) {}
    // Calls the function; an empty one does nothing.
    void Execute() override;

private:
    std::function<void()> function_;
};

// The queue does not own its tasks: a task pointer passes from the code that adds it to the
// code that takes it, which deletes it. Tasks still queued at destruction are not deleted.
class TaskQueuePolicy {
public:
    class Queue {
    public:
        // Appends; returns the number of queued tasks right after the append.
        std::size_t AddTask(Task* task);
        // The oldest task, or null when the queue is empty.
        Task* GetTask();
        std::size_t TasksCount() const;

    private:
        std::deque<Task*> tasks_;
        mutable std::mutex mutex_;
    };

    // Throws ovra::Exception when the semaphore cannot be created.
    TaskQueuePolicy();
    virtual ~TaskQueuePolicy();

    // Appends the task and posts the semaphore once; returns the number of queued tasks
    // right after the append. A failing post throws (the task stays queued).
    std::size_t AddTask(Task* task);
    // The oldest task, or null (another consumer may have taken it); the semaphore is not
    // touched.
    Task* GetTask();
    std::size_t TasksCount() const;
    // Waits for a posted task up to `ms` milliseconds (Semaphore::kInfinite: no limit).
    bool TimedWait(unsigned int ms);

private:
    Semaphore semaphore_;
    Queue queue_;
};

// The number of hardware threads, or 1 when the system does not say: never 0.
unsigned int OptimalThreadCount();

}  // namespace ovra
