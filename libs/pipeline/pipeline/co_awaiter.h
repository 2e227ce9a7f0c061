// Waiting inside a stage coroutine for the first accepted event among some event types,
// without blocking the thread that runs the task queue: the awaiter connects at
// construction (so an event emitted before Await is not missed), the stage suspends in
// Await, and the handler that accepts an event resumes it.
//
//   MultiEventCoAwaiter<GotVersion, GetVersionFailed> awaiter(context, acceptAll, acceptAll);
//   auto received = awaiter.Await();      // received.index() 0 or 1
//
// An awaiter must not be moved while connected: its handlers point to it. There is no time
// limit: a wait ends only with an accepted event, or when the coroutine is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <variant>

#include "installer/app/app_context.h"
#include "installer/app/event_system.h"
#include "installer/app/log_lines.h"
#include "libs/pipeline/pipeline/co_invoker.h"

namespace ovra::zenkard {

template <class... TEvents>
class MultiEventCoAwaiter {
public:
    using Received = std::variant<TEvents...>;

    // One predicate per event type; an event it refuses is ignored.
    MultiEventCoAwaiter(AppContext& context,
                        const std::function<bool(const TEvents&)>&... predicates)
        : context_(context), connector_(std::make_unique<EventConnector>(context.eventSystem)) {
        ConnectAll(std::index_sequence_for<TEvents...>{}, predicates...);
    }
    MultiEventCoAwaiter(const MultiEventCoAwaiter&) = delete;
    MultiEventCoAwaiter& operator=(const MultiEventCoAwaiter&) = delete;

    // Suspends the calling stage until an event is accepted (not at all when one already
    // was) and returns it. Only inside a running stage coroutine.
    Received Await() {
        if (connector_) {
            auto [invoker, yield] = context_.coroutineStack.back();
            resumer_ = invoker;
            (*yield)();
        }
        return *received_;
    }

    bool HasReceived() const { return received_.has_value(); }

private:
    template <std::size_t... I>
    void ConnectAll(std::index_sequence<I...>,
                    const std::function<bool(const TEvents&)>&... predicates) {
        (Connect<I, TEvents>(predicates), ...);
    }

    template <std::size_t I, class TEvent>
    void Connect(const std::function<bool(const TEvent&)>& predicate) {
        connector_->Connect<TEvent>([this, predicate](const TEvent& event) {
            if (!predicate(event)) return;
            received_.emplace(std::in_place_index<I>, event);
            // Inside the running emission the connections are only marked inactive.
            connector_.reset();
            if (resumer_) {
                ICoInvoker* resumer = *resumer_;
                resumer_.reset();
                (*resumer)();
            }
        });
    }

    AppContext& context_;
    std::unique_ptr<EventConnector> connector_;
    std::optional<ICoInvoker*> resumer_;
    std::optional<Received> received_;
};

// Accepts every event.
template <class TEvent>
bool AcceptEvent(const TEvent&) {
    return true;
}

// Waits for one event type; Await logs the wait and returns the event.
template <class TEvent>
class EventCoAwaiter {
public:
    explicit EventCoAwaiter(AppContext& context)
        : awaiter_(context, std::function<bool(const TEvent&)>(&AcceptEvent<TEvent>)) {}

    TEvent Await() {
        ZK_LOG_TRACE(L"AWAITING ON %1%...", detail::EventTypeName(typeid(TEvent)));
        return std::get<0>(awaiter_.Await());
    }

private:
    MultiEventCoAwaiter<TEvent> awaiter_;
};

}  // namespace ovra::zenkard
