// The logic thread's task queue: any thread pushes tasks, one consumer runs them in push
// order.
//
//   task_queue::TaskQueueSystem queue;
//   queue.Push(task_queue::Task([] { ... }));   // any thread
//   queue.ProcessTasks();                        // the consumer: runs what was queued
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace ovra::zenkard::task_queue {

// A move-only unit of work.
class Task {
public:
    class CallableBase {
    public:
        virtual ~CallableBase() = default;
        virtual void Invoke() = 0;
    };

    template <class F>
    class CallableType final : public CallableBase {
    public:
        explicit CallableType(F f) : f_(std::move(f)) {}
        void Invoke() override { f_(); }

    private:
        F f_;
    };

    Task() = default;
    template <class F>
    explicit Task(F f) : callable_(std::make_unique<CallableType<F>>(std::move(f))) {}
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;
    virtual ~Task() = default;

    // False for a default-constructed or moved-from task.
    explicit operator bool() const { return callable_ != nullptr; }
    // Runs the callable; an empty task does nothing.
    void operator()() {
        if (callable_) callable_->Invoke();
    }

private:
    std::unique_ptr<CallableBase> callable_;
};

// First in, first out. Push from any thread; ProcessTasks on the consumer thread only.
class TaskQueueSystem {
public:
    TaskQueueSystem() = default;
    TaskQueueSystem(const TaskQueueSystem&) = delete;
    TaskQueueSystem& operator=(const TaskQueueSystem&) = delete;

    // Moves the task in; the caller's task is left empty.
    void Push(Task&& task);

    // Runs, in push order, every task that was queued when it began; tasks pushed meanwhile
    // wait for the next call. A task's exception leaves it, and the rest of that batch is
    // discarded unrun.
    void ProcessTasks();

    // Whether tasks are waiting.
    bool HasTasks() const;

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
};

// What other code posts tasks through: a handle on the logic thread's queue.
struct QueueHandle {
    TaskQueueSystem* queue = nullptr;

    void Push(Task&& task) const { queue->Push(std::move(task)); }
};

}  // namespace ovra::zenkard::task_queue
