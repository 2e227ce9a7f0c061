// Cooperative cancellation. A StopSource owns a stop state and requests interruption; the
// code doing the work holds a StopToken of the same state and checks it at interruption
// points, sleeps interruptibly, or waits for data or interruption, whichever comes first.
// A StopCallback runs a function when interruption is requested, and a source linked to
// other tokens is interrupted whenever one of them is.
//
//   ovra::StopSource source;
//   std::thread worker([token = source.GetToken()] {
//       try {
//           for (;;) { token.InterruptionPoint(); /* some work */ }
//       } catch (const ovra::ExecutionInterruptedException&) { /* interrupted: done */ }
//   });
//   source.RequestInterruption();
//   worker.join();
//
// Stop callbacks run on the requesting thread while the state's lock is held: they must not
// create, destroy or move stop callbacks of the same state, nor request interruption of a
// source whose callbacks are running. Links must not form a cycle.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/process/waitable.h"
#include "base/text/exception.h"

namespace ovra {

// Raised with code -1 and "Задача была прервана" at an interruption point of an interrupted
// token.
class ExecutionInterruptedException : public Exception {
    OVRA_EXCEPTION_CLASS(ExecutionInterruptedException, Exception)
};

// Raised with code -1 when a wait over a list of waitables is given an empty list.
class IncorrectWaitableListException : public Exception {
    OVRA_EXCEPTION_CLASS(IncorrectWaitableListException, Exception)
};

namespace detail {
class StopState;
}

class StopSource;
class StopToken;

// Runs its function once when interruption of its state is requested: at once, on the
// constructing thread, when it was requested already. Registered for its whole life: once
// the destructor has returned, the function is not running and will not run. Move-only.
class StopCallback {
public:
    StopCallback(const StopSource& source, std::function<void()>&& f);
    // A token without a state registers nothing; `f` then never runs.
    StopCallback(const StopToken& token, std::function<void()>&& f);
    StopCallback(StopCallback&& other) noexcept;
    // Unregisters this callback's own function first, then takes the other's.
    StopCallback& operator=(StopCallback&& other) noexcept;
    StopCallback(const StopCallback&) = delete;
    StopCallback& operator=(const StopCallback&) = delete;
    // Waits for a run of callbacks in progress on another thread to finish.
    ~StopCallback();

private:
    void Register(const std::shared_ptr<detail::StopState>& state, std::function<void()>&& f);
    void Release() noexcept;

    std::shared_ptr<detail::StopState> state_;
    Waitable::CallbackPosition position_{};
};

namespace detail {

// Ready means interruption requested. Destroyed links first (each unregisters from the state
// it sits on), then the condition.
class StopState {
public:
    Condition condition;
    std::vector<StopCallback> links;
};

}  // namespace detail

// Interrupts the work of its tokens. Copies share the state; a moved-from source is not used
// again.
class StopSource {
public:
    // A new state: not interrupted, no links.
    StopSource();

    // Sets the flag once; every stop callback and linked source runs on the calling thread,
    // then all waiters wake. A second request does nothing.
    void RequestInterruption();
    bool InterruptionRequested() const;
    StopToken GetToken() const;

    // A new source linked to `token`.
    static StopSource CreateLinkedStopSource(StopToken token);
    // From now on interrupting the token's source interrupts this one too; a token already
    // interrupted interrupts this source at once. May be called for several tokens.
    void RegisterLinkedToken(const StopToken& token);
    // Reserves room for `n` links.
    void PrepareState(std::size_t n);

private:
    friend class StopCallback;
    std::shared_ptr<detail::StopState> state_;
};

// The work's view of a stop state. An empty (default-made) token can never be interrupted.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}

    bool CanBeInterrupted() const { return state_ != nullptr; }
    bool InterruptionRequested() const;
    // Throws ExecutionInterruptedException when interruption was requested.
    void InterruptionPoint() const;
    // An interruptible sleep: returns when the delta has passed, throws
    // ExecutionInterruptedException as soon as interruption is requested (also before).
    // An empty token sleeps the whole delta.
    void WaitForInterruption(const DateTimeDelta& delta) const;
    // Returns when `data` is ready; throws ExecutionInterruptedException when interruption
    // comes first, was requested before, or both are ready when the wait ends.
    void WaitForDataOrInterruptionImpl(Waitable& data) const;
    // The same, also returning when the delta has passed; the caller asks `data` whether it
    // is ready.
    void WaitForDataOrInterruptionImpl(Waitable& data, const DateTimeDelta& delta) const;
    // Adds the state's condition to `waiter`; an empty token adds nothing.
    void AddStateToWaiter(Waiter& waiter) const;
    // Throws IncorrectWaitableListException.
    [[noreturn]] static void ThrowIncorrectWaitableList();

private:
    friend class StopCallback;
    std::shared_ptr<detail::StopState> state_;
};

}  // namespace ovra
