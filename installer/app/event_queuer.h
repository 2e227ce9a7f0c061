// Posting an event from any thread: the emission runs later as a task on the thread that
// runs the task queue.
//
//   EventQueuer queuer{&taskQueue, &eventSystem};
//   queuer.Emit<events::SetInstallType>(true);   // returns at once
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "installer/app/event_system.h"
#include "installer/app/task_queue.h"

namespace ovra::zenkard {

struct EventQueuer {
    task_queue::TaskQueueSystem* queue = nullptr;
    EventSystem* eventSystem = nullptr;

    // Copies (or moves) the arguments into a task that performs EventSystem::Emit<TEvent>
    // with them when it runs. A pointer argument is read when the task runs, not now.
    template <class TEvent, class... Args>
    void Emit(Args&&... args) const {
        EventSystem* bus = eventSystem;
        queue->Push(task_queue::Task([bus, packed = std::make_tuple(
                                               std::decay_t<Args>(std::forward<Args>(args))...)]() {
            std::apply([bus](const auto&... unpacked) { bus->Emit<TEvent>(unpacked...); }, packed);
        }));
    }
};

}  // namespace ovra::zenkard
