#include "installer/app/task_queue.h"

#include <vector>

namespace ovra::zenkard::task_queue {

void TaskQueueSystem::Push(Task&& task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

void TaskQueueSystem::ProcessTasks() {
    std::vector<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.reserve(tasks_.size());
        for (Task& task : tasks_) batch.push_back(std::move(task));
        tasks_.clear();
    }
    // No lock while the tasks run: they may push new ones.
    for (Task& task : batch) task();
}

bool TaskQueueSystem::HasTasks() const {
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

}  // namespace ovra::zenkard::task_queue
