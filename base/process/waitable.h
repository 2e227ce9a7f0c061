// Waiting primitives: a Waitable becomes ready once (or, for a ResetCondition, again after a
// reset); threads block on it with or without a deadline, and ready callbacks run when it
// becomes ready. Waiter waits for the first of several waitables.
//
//   ovra::Condition done;
//   std::thread worker([&] { /* the work */ done.SetReady(); });
//   if (!done.WaitFor(ovra::DateTimeDelta(ovra::steps::Seconds(5)))) { /* slow: report */ }
//   worker.join();
//
// Ready callbacks and the wait callback run while the waitable's (non-recursive) lock is
// held: they must not call AddOnReadyCallback, RemoveOnReadyCallback, SetWaitCallback,
// SetReady, Wait, WaitFor or WaitUntil of the same object. They may make other waitables
// ready. Every blocking wait first offers itself to the cooperative-yield hook
// (base/process/yield_processor.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/datetime/date_time.h"
#include "base/datetime/date_time_delta.h"

namespace ovra {

// An object that becomes ready. The base keeps the ready callbacks and the wait callback;
// derived classes keep the readiness itself.
class Waitable {
public:
    using Callback = std::function<void()>;
    using CallbackList = std::list<Callback>;
    // Stays valid until that callback is removed or the waitable is destroyed.
    using CallbackPosition = CallbackList::iterator;

    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    // Destroys the callbacks without running them.
    virtual ~Waitable();

    // Blocks until ready.
    virtual void Wait() = 0;
    // Blocks until ready or until the delta has passed; whether the object is ready.
    virtual bool WaitFor(const DateTimeDelta& delta) = 0;
    // Blocks until ready or until the time; whether the object is ready.
    virtual bool WaitUntil(const DateTime& time) = 0;
    // Registers `f`. On a ready object `f` runs at once, on the calling thread, before this
    // returns (an empty `f` then throws std::bad_function_call); on a not-ready object the
    // wait callback runs first. `f` is stored in both cases.
    virtual CallbackPosition AddOnReadyCallback(Callback f);
    // Unregisters and destroys the callback; the position must be this object's and live.
    virtual void RemoveOnReadyCallback(CallbackPosition position);
    // Replaces the wait callback, which runs on a thread about to block (or registering a
    // callback) while the object is not ready. An empty function clears it.
    virtual void SetWaitCallback(Callback f);
    // The base form runs every ready callback under the lock; it keeps no flag and wakes
    // nobody.
    virtual void SetReady();
    virtual bool IsReady() const = 0;

protected:
    // For derived classes that hold the lock already.
    void OnReadyNoLock();
    void WaitCallbackNoLock();
    // Runs the wait callback when not ready, then appends; never runs `f`.
    CallbackPosition AddOnReadyCallbackNoLock(Callback f);
    void RemoveOnReadyCallbackNoLock(CallbackPosition position);

    std::mutex& Lock() const { return lock_; }

private:
    Callback waitCallback_;
    CallbackList readyCallbacks_;
    mutable std::mutex lock_;
};

// A ready flag with its lock and condition variable. Becomes ready once: a second SetReady
// does nothing.
class Condition : public Waitable {
public:
    Condition() = default;

    void Wait() override;
    // Measured once against DateTime::Now(), then waited on the steady clock.
    bool WaitFor(const DateTimeDelta& delta) override;
    // The time left is measured once against DateTime::Now() and waited on the steady clock,
    // so a change of the wall clock neither lengthens nor shortens the wait. A time already
    // passed gives the current readiness; DateTime::PosInfinity() waits without limit.
    bool WaitUntil(const DateTime& time) override;
    // Sets the flag, runs the ready callbacks in registration order under the lock, then
    // wakes every waiter. A callback that throws stops the run; the flag stays set, the
    // waiters are woken and the exception reaches the caller.
    void SetReady() override;
    bool IsReady() const override { return ready_.load(std::memory_order_acquire); }

protected:
    void ClearReady() { ready_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> ready_{false};
    std::condition_variable changed_;
};

// A Condition that Reset() makes not ready again; each later SetReady runs every callback
// still registered once more.
class ResetCondition : public Condition {
public:
    // Clears the flag without taking the lock; callbacks and the wait callback stay.
    void Reset() { ClearReady(); }
};

// Waits for the first of several waitables. Serves one wait: the first ready index is kept
// for good. Neither copyable nor movable (its callbacks point to it).
class Waiter {
public:
    // The Waiter's registration in one waitable; removes its callback when destroyed.
    class RegisteredWaiter {
    public:
        RegisteredWaiter(Waitable* waitable, Waitable::CallbackPosition position)
            : waitable_(waitable), position_(position) {}
        RegisteredWaiter(RegisteredWaiter&& other) noexcept
            : waitable_(std::exchange(other.waitable_, nullptr)), position_(other.position_) {}
        RegisteredWaiter& operator=(RegisteredWaiter&&) = delete;
        RegisteredWaiter(const RegisteredWaiter&) = delete;
        ~RegisteredWaiter();

    private:
        Waitable* waitable_;
        Waitable::CallbackPosition position_;
    };

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    Waiter() = default;
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    // Removes its callback from every waitable, then destroys its own condition.
    ~Waiter();

    // Registers `waitable` (which must outlive this Waiter); returns its index, 0 for the
    // first. An already ready waitable is recorded at once.
    std::size_t Add(Waitable& waitable);
    // The index of the first waitable that became ready; 0 at once with none added.
    std::size_t Wait();
    // The same, empty on time-out (also with no waitable added).
    std::optional<std::size_t> WaitFor(const DateTimeDelta& delta);
    std::optional<std::size_t> WaitUntil(const DateTime& time);
    // Records `index` unless an index is recorded already, then makes the Waiter ready.
    void MakeReady(std::size_t index);

private:
    std::optional<std::size_t> RecordedIndex();

    std::vector<RegisteredWaiter> registrations_;
    std::mutex lock_;
    Condition ready_;
    std::size_t first_ = kNone;
};

namespace detail {

// The readiness of `waitable` without waiting when `time` has come already; otherwise its
// WaitUntil(time).
bool WaitNextUntil(Waitable& waitable, const DateTime& time);

}  // namespace detail
}  // namespace ovra
