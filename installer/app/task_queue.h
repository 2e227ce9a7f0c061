// The logic thread's task queue: any thread pushes tasks, one consumer runs them in push
// order and sleeps between batches without ever missing a wake-up.
//
//   task_queue::TaskQueueSystem queue;
//   queue.Push(task_queue::Task([] { DoWork(); }));          // any thread
//   for (;;) {                                                // the consumer
//       std::unique_ptr<task_queue::Waiter> waiter = queue.ProcessTasks();
//       waiter->Wait();
//   }
//
// Every push made after the consumer has taken its batch reaches it: the waiter handed out
// at the end of the pass returns at once when anything was pushed since.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace ovra::zenkard::task_queue {

// A move-only owner of one callable without arguments or result. A moved-from task is
// empty; running an empty task does nothing.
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
        explicit CallableType(F&& f) : function_(std::move(f)) {}
        explicit CallableType(const F& f) : function_(f) {}
        void Invoke() override { function_(); }

    private:
        F function_;
    };

    Task() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task>>>
    explicit Task(F&& f)
        : callable_(std::make_unique<CallableType<std::decay_t<F>>>(std::forward<F>(f))) {}
    Task(Task&& other) noexcept = default;
    Task& operator=(Task&& other) noexcept = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    virtual ~Task() = default;

    explicit operator bool() const { return callable_ != nullptr; }
    // Runs the callable; its exceptions pass through.
    void operator()() {
        if (callable_) callable_->Invoke();
    }

private:
    std::unique_ptr<CallableBase> callable_;
};

namespace detail {

// One wake-up: signalled by a push (or by the queue's end), consumed by one Wait.
struct Plug {
    bool signalled = false;
    std::promise<void> promise;
    std::future<void> future = promise.get_future();
    bool waiting = false;
    bool armed = true;
    std::mutex mutex;
    std::condition_variable condition;

    // Signals the plug; when a wait has begun on it, blocks until that wait has returned.
    ~Plug();
    // Sets signalled and wakes the waiter; answers whether the plug was still armed (its
    // waiter has not been woken yet, so this signal will be seen).
    bool Signal();
};

}  // namespace detail

// What the consumer sleeps on between passes.
class Waiter {
public:
    explicit Waiter(std::shared_ptr<detail::Plug> plug) : plug_(std::move(plug)) {}
    virtual ~Waiter() = default;

    // Returns once the plug is signalled (at once when it already is). At most once per
    // waiter: a second call throws std::future_error.
    virtual void Wait();

private:
    std::shared_ptr<detail::Plug> plug_;
};

// The queue proper; TaskQueueSystem is its owner and the face its users see.
class TaskQueueList {
public:
    // One queued entry.
    class TaskWrapper {
    public:
        virtual ~TaskWrapper() = default;
        virtual bool IsReady() const = 0;
        // The waiter to hand out while this entry heads the queue.
        virtual std::unique_ptr<Waiter> MakeWaiter(TaskQueueList& list) = 0;
        virtual uint64_t GetOrder() const = 0;
        virtual Task& GetTask() = 0;
    };

    // A task that may run as soon as its turn comes.
    class TaskWrapperSimple final : public TaskWrapper {
    public:
        TaskWrapperSimple(Task&& task, uint64_t order) : task_(std::move(task)), order_(order) {}
        bool IsReady() const override { return true; }
        // A waiter that does not sleep: the entry is waiting to run.
        std::unique_ptr<Waiter> MakeWaiter(TaskQueueList& list) override;
        uint64_t GetOrder() const override { return order_; }
        Task& GetTask() override { return task_; }

    private:
        Task task_;
        uint64_t order_;
    };

    TaskQueueList() = default;
    TaskQueueList(const TaskQueueList&) = delete;
    TaskQueueList& operator=(const TaskQueueList&) = delete;
    // Wakes a consumer sleeping on the newest waiter and discards the queued tasks unrun.
    ~TaskQueueList();

    void Push(Task&& task);
    std::unique_ptr<Waiter> ProcessTasks();

    // The wake-up part; used by the entries' MakeWaiter.
    void WakeUp();
    std::unique_ptr<Waiter> CreateWaiter();
    std::unique_ptr<Waiter> CreateSignalledWaiter();

private:
    using Entry = std::unique_ptr<TaskWrapper>;

    std::vector<Entry> TakeReadyTasks();
    void PutBack(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);
    std::unique_ptr<Waiter> MakeWaiter();
    void PushEntry(Entry entry);

    std::vector<Entry> heap_;
    std::mutex listMutex_;
    std::mutex wakeUpMutex_;
    std::shared_ptr<detail::Plug> pendingPlug_;
    std::weak_ptr<detail::Plug> waitingPlug_;
};

// The queue as its users see it. Push from any thread; ProcessTasks and Waiter::Wait from
// the one consumer thread only. Destroying it wakes a sleeping consumer and discards every
// task still queued, unrun.
class TaskQueueSystem {
public:
    TaskQueueSystem();
    ~TaskQueueSystem();
    TaskQueueSystem(const TaskQueueSystem&) = delete;
    TaskQueueSystem& operator=(const TaskQueueSystem&) = delete;

    // Moves the task in (the caller's task is left empty) and wakes the consumer. Never
    // blocks for long; throws std::system_error when a lock cannot be taken.
    void Push(Task&& task);

    // Runs, in push order, every task queued when the pass began, holding no queue lock
    // while they run, so they may push further tasks (those run in the next pass). Gives
    // the waiter for the next sleep: one that does not sleep when tasks are waiting.
    // An exception thrown by a task leaves this call; the tasks of the batch that had not
    // run yet stay queued, ahead of later pushes, for the next pass.
    std::unique_ptr<Waiter> ProcessTasks();

private:
    std::unique_ptr<TaskQueueList> list_;
};

// What other code posts tasks through: a handle on the logic thread's queue. Callable from
// any thread; the tasks run on the thread that runs the queue, in push order.
struct QueueHandle {
    TaskQueueSystem* queue = nullptr;

    void Push(Task&& task) const { queue->Push(std::move(task)); }
    // Queues `f` (any callable without arguments, move-only ones too) to run once.
    template <class F>
    void Emplace(F&& f) const {
        Push(Task(std::forward<F>(f)));
    }
};

}  // namespace ovra::zenkard::task_queue

namespace ovra::zenkard {

// The application's task queue as pipelines and stages reach it.
using SafeQueue = task_queue::QueueHandle;

}  // namespace ovra::zenkard
