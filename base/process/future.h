// Futures and promises: a one-value channel from the code that produces a result to any
// number of readers. The producer holds a Promise and sets a value or an exception once;
// every copy of a Future of the same state can wait for it, read it, or attach callbacks to
// its readiness through GetWaitable().
//
//   ovra::Promise<int> promise;
//   ovra::Future<int> future = promise.GetFuture();
//   std::thread producer([p = std::move(promise)]() mutable { p.SetValue(42); });
//   int answer = future.Get();   // 42; a stored exception would be rethrown here
//
// Misuse raises ovra::FutureError with these codes: 0 a future or promise without a state
// is used, 1 a result is set twice, 2 the promise was destroyed without a result (stored in
// the state for the readers, never thrown at the destroyer), 3 the future is taken twice.
// Ready callbacks run on the thread that sets the result, with the state's lock and the
// waitable's lock held: they must not set a result on the same state.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/process/waitable.h"
#include "base/text/exception.h"

namespace ovra {

class FutureError : public Exception {
    OVRA_EXCEPTION_CLASS(FutureError, Exception)
};

// The state that a promise and its futures share: the readiness, and the exception when
// one was set.
class FutureStateBase {
public:
    // Takes ownership of the waitable that carries the readiness.
    explicit FutureStateBase(std::unique_ptr<Waitable> waitable);
    FutureStateBase(const FutureStateBase&) = delete;
    FutureStateBase& operator=(const FutureStateBase&) = delete;
    virtual ~FutureStateBase();

    // Stores the exception and makes the state ready; FutureError code 1 when it is ready
    // already (nothing changes then).
    void SetException(std::exception_ptr e);
    // FutureError code 1 when the state is ready.
    void AssertNotReady() const;
    // Makes the waitable ready without taking the state's lock (the setters hold it).
    void MakeReady();
    std::exception_ptr GetException() const { return exception_; }
    Waitable& GetWaitable() const { return *waitable_; }

    // Takes and releases the state's lock, so that a value written under it is seen whole.
    void Synchronize() const;

protected:
    std::mutex& Lock() const { return lock_; }

private:
    mutable std::mutex lock_;
    std::unique_ptr<Waitable> waitable_;
    std::exception_ptr exception_;
};

template <class T>
class FutureState : public FutureStateBase {
public:
    using FutureStateBase::FutureStateBase;

    // Stores the value and makes the state ready; FutureError code 1 when it is ready
    // already (nothing changes then).
    void SetValue(T value) {
        std::lock_guard lock(Lock());
        AssertNotReady();
        value_.emplace(std::move(value));
        MakeReady();
    }

    // The stored value; only after the state became ready with a value.
    T& Value() { return *value_; }

private:
    std::optional<T> value_;
};

// The untyped reading side. Copies share the state; a default-made, moved-from or read-out
// (Future::Get) future has none and raises FutureError code 0 on use. One object is used by
// one thread at a time; copies may be used by different threads.
class FutureBase {
public:
    FutureBase() = default;
    explicit FutureBase(std::shared_ptr<FutureStateBase> state) : state_(std::move(state)) {}

    bool IsValid() const { return state_ != nullptr; }
    void AssertIsValid() const;
    // Blocks until a value or an exception is set.
    void Wait() const;
    // Whether the state is ready when the wait ends.
    bool WaitFor(const DateTimeDelta& delta) const;
    bool WaitUntil(const DateTime& time) const;
    // For ready callbacks and for a Waiter.
    Waitable& GetWaitable() const;

protected:
    // Waits, then returns the state; with `release` this future gives its state up. A stored
    // exception is rethrown (it stays stored for every other reader).
    std::shared_ptr<FutureStateBase> WaitForValue(bool release);

    std::shared_ptr<FutureStateBase> state_;
};

template <class T>
class Future : public FutureBase {
public:
    Future() = default;
    explicit Future(std::shared_ptr<FutureState<T>> state) : FutureBase(std::move(state)) {}

    // Waits, then moves the value out of the state; this future is invalid afterwards (a
    // copy made before still reads the state, whose value has been moved out). Rethrows a
    // stored exception.
    T Get() {
        std::shared_ptr<FutureStateBase> state = WaitForValue(true);
        state->Synchronize();
        return std::move(static_cast<FutureState<T>&>(*state).Value());
    }

    // Waits, then the value stored in the state; this future stays valid and keeps the state
    // (and so the value) alive. Rethrows a stored exception.
    T& GetRef() {
        std::shared_ptr<FutureStateBase> state = WaitForValue(false);
        state->Synchronize();
        return static_cast<FutureState<T>&>(*state).Value();
    }
};

// The untyped producing side. Move-only. Destroying a promise whose state is not ready
// stores FutureError code 2 in the state, so that the readers wake with it.
class PromiseBase {
public:
    explicit PromiseBase(const std::shared_ptr<FutureStateBase>& state) : state_(state) {}
    PromiseBase(PromiseBase&& other) noexcept;
    // The target's previous state is released as by the destructor.
    PromiseBase& operator=(PromiseBase&& other) noexcept;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    ~PromiseBase();

    void Swap(PromiseBase& other) noexcept;

    // FutureError code 0 when no state is held.
    void AssertStatePresent() const;
    // Marks the future as taken; FutureError code 3 when it was taken already.
    void AssertAndMarkRetrieved();
    // True when the future was taken and every future is gone: nobody can read the result.
    bool IsAbandoned() const;
    void SetException(std::exception_ptr e);
    // The function runs on a reader that is about to block (see Waitable::SetWaitCallback):
    // it may start or prod the producer but must not set the result itself.
    void SetWaitCallback(std::function<void()> f);

protected:
    std::shared_ptr<FutureStateBase> state_;

private:
    std::atomic<bool> retrieved_{false};
};

template <class T>
class Promise : public PromiseBase {
public:
    Promise() : PromiseBase(std::make_shared<FutureState<T>>(std::make_unique<Condition>())) {}
    Promise(Promise&&) noexcept = default;
    Promise& operator=(Promise&&) noexcept = default;

    // FutureError code 1 when a result is set already.
    void SetValue(T value) {
        AssertStatePresent();
        static_cast<FutureState<T>&>(*state_).SetValue(std::move(value));
    }

    // The one future of this promise; FutureError code 3 on a second call.
    Future<T> GetFuture() {
        AssertStatePresent();
        AssertAndMarkRetrieved();
        return Future<T>(std::static_pointer_cast<FutureState<T>>(state_));
    }
};

}  // namespace ovra
