#include "installer/app/task_queue.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace ovra::zenkard::task_queue {

namespace {

// Order numbers are unique across every queue of the process; the first task gets 1.
std::atomic<uint64_t> g_order{0};

// std::push_heap and friends build a max-heap; inverting the comparison puts the smallest
// order number on top.
struct LaterFirst {
    bool operator()(const std::unique_ptr<TaskQueueList::TaskWrapper>& a,
                    const std::unique_ptr<TaskQueueList::TaskWrapper>& b) const {
        return a->GetOrder() > b->GetOrder();
    }
};

std::shared_ptr<detail::Plug> MakeSignalledPlug() {
    auto plug = std::make_shared<detail::Plug>();
    plug->Signal();
    return plug;
}

}  // namespace

namespace detail {

Plug::~Plug() {
    bool waitBegun = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
        waitBegun = waiting;
    }
    condition.notify_one();
    if (waitBegun) future.wait();
}

bool Plug::Signal() {
    bool wasArmed = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
        wasArmed = armed;
    }
    condition.notify_one();
    return wasArmed;
}

}  // namespace detail

void Waiter::Wait() {
    detail::Plug& plug = *plug_;
    std::unique_lock<std::mutex> lock(plug.mutex);
    plug.waiting = true;
    plug.condition.wait(lock, [&plug] { return plug.signalled; });
    plug.armed = false;
    plug.promise.set_value();
}

std::unique_ptr<Waiter> TaskQueueList::TaskWrapperSimple::MakeWaiter(TaskQueueList& list) {
    return list.CreateSignalledWaiter();
}

TaskQueueList::~TaskQueueList() {
    {
        std::lock_guard<std::mutex> lock(wakeUpMutex_);
        if (auto plug = waitingPlug_.lock()) plug->Signal();
        waitingPlug_.reset();
        pendingPlug_.reset();
    }
    heap_.clear();
}

void TaskQueueList::Push(Task&& task) {
    auto entry = std::make_unique<TaskWrapperSimple>(std::move(task), ++g_order);
    std::lock_guard<std::mutex> lock(listMutex_);
    PushEntry(std::move(entry));
    WakeUp();
}

void TaskQueueList::PushEntry(Entry entry) {
    heap_.push_back(std::move(entry));
    std::push_heap(heap_.begin(), heap_.end(), LaterFirst());
}

void TaskQueueList::WakeUp() {
    std::lock_guard<std::mutex> lock(wakeUpMutex_);
    if (auto plug = waitingPlug_.lock()) {
        if (plug->Signal()) return;
    }
    // Nobody is going to see a signal on the waiting plug: leave one for the next waiter.
    pendingPlug_ = MakeSignalledPlug();
}

std::unique_ptr<Waiter> TaskQueueList::CreateWaiter() {
    std::lock_guard<std::mutex> lock(wakeUpMutex_);
    if (pendingPlug_) return std::make_unique<Waiter>(std::move(pendingPlug_));
    auto plug = std::make_shared<detail::Plug>();
    waitingPlug_ = plug;
    return std::make_unique<Waiter>(std::move(plug));
}

// A waiter that returns at once, made without signalling the waiting plug: that plug may
// belong to a waiter that was never waited on, and a signal there would be lost.
std::unique_ptr<Waiter> TaskQueueList::CreateSignalledWaiter() {
    std::lock_guard<std::mutex> lock(wakeUpMutex_);
    if (pendingPlug_) return std::make_unique<Waiter>(std::move(pendingPlug_));
    return std::make_unique<Waiter>(MakeSignalledPlug());
}

std::vector<TaskQueueList::Entry> TaskQueueList::TakeReadyTasks() {
    std::vector<Entry> batch;
    std::lock_guard<std::mutex> lock(listMutex_);
    while (!heap_.empty() && heap_.front()->IsReady()) {
        std::pop_heap(heap_.begin(), heap_.end(), LaterFirst());
        batch.push_back(std::move(heap_.back()));
        heap_.pop_back();
    }
    return batch;
}

void TaskQueueList::PutBack(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
    std::lock_guard<std::mutex> lock(listMutex_);
    for (; first != last; ++first) PushEntry(std::move(*first));
    WakeUp();
}

std::unique_ptr<Waiter> TaskQueueList::MakeWaiter() {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (heap_.empty()) return CreateWaiter();
    return heap_.front()->MakeWaiter(*this);
}

std::unique_ptr<Waiter> TaskQueueList::ProcessTasks() {
    std::vector<Entry> batch = TakeReadyTasks();
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        try {
            (*it)->GetTask()();
        } catch (...) {
            // The tasks behind the failing one keep their order numbers, so they run first
            // in the next pass: a dropped task could leave its awaiting stage hanging.
            PutBack(std::next(it), batch.end());
            throw;
        }
    }
    return MakeWaiter();
}

TaskQueueSystem::TaskQueueSystem() : list_(std::make_unique<TaskQueueList>()) {}

TaskQueueSystem::~TaskQueueSystem() = default;

void TaskQueueSystem::Push(Task&& task) { list_->Push(std::move(task)); }

std::unique_ptr<Waiter> TaskQueueSystem::ProcessTasks() { return list_->ProcessTasks(); }

}  // namespace ovra::zenkard::task_queue
