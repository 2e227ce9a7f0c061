/*
 * Keeps raw task pointers in a mutex-guarded deque and counts arrivals on a semaphore beside it. A
 * consumer first waits on the semaphore, then takes a task; these are separate steps, so the take
 * may still yield null.
 */
#include "base/process/task_queue_policy.h"

#include <thread>

namespace ovra {

void FunctionObjectTask::Execute() {
    // Calling an empty std::function would throw std::bad_function_call.
    if (function_) function_();
}

std::size_t TaskQueuePolicy::Queue::AddTask(Task* task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(task);
    return tasks_.size();
}

Task* TaskQueuePolicy::Queue::GetTask() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return nullptr;
    Task* task = tasks_.front();
    tasks_.pop_front();
    return task;
}

std::size_t TaskQueuePolicy::Queue::TasksCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

TaskQueuePolicy::TaskQueuePolicy() : semaphore_(0) {}

TaskQueuePolicy::~TaskQueuePolicy() = default;

std::size_t TaskQueuePolicy::AddTask(Task* task) {
    // Queued before the post, so that a consumer woken by it can find the task already there.
    const std::size_t count = queue_.AddTask(task);
    semaphore_.Post();
    return count;
}

Task* TaskQueuePolicy::GetTask() { return queue_.GetTask(); }

std::size_t TaskQueuePolicy::TasksCount() const { return queue_.TasksCount(); }

bool TaskQueuePolicy::TimedWait(unsigned int ms) { return semaphore_.TimedWait(ms); }

unsigned int OptimalThreadCount() {
    const unsigned int count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

}  // namespace ovra
