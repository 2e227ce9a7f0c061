#include "base/process/waitable.h"

#include <chrono>
#include <cstdint>
#include <iterator>

#include "base/process/yield_processor.h"
#include "base/text/scope_guard.h"

namespace ovra {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Beyond this a deadline is treated as none: the steady clock's nanosecond count would
// overflow long before such a wait could end.
constexpr int64_t kUnlimitedMicroseconds = int64_t{100} * 366 * 86400 * 1000000;

// The steady-clock deadline of a wall-clock time, the time left measured once; empty for a
// wait without limit. -infinity and not-a-date-time have passed already.
std::optional<SteadyTime> SteadyDeadline(const DateTime& time) {
    const SteadyTime now = std::chrono::steady_clock::now();
    if (time.IsPosInfinity()) return std::nullopt;
    if (time.IsSpecial()) return now;
    const int64_t remaining = time.Ticks() - DateTime::Now().Ticks();  // microseconds
    if (remaining >= kUnlimitedMicroseconds) return std::nullopt;
    return now + std::chrono::microseconds(remaining);
}

}  // namespace

// Waitable

Waitable::~Waitable() = default;

Waitable::CallbackPosition Waitable::AddOnReadyCallback(Callback f) {
    std::lock_guard lock(lock_);
    if (IsReady()) {
        f();
    } else {
        WaitCallbackNoLock();
    }
    readyCallbacks_.push_back(std::move(f));
    return std::prev(readyCallbacks_.end());
}

void Waitable::RemoveOnReadyCallback(CallbackPosition position) {
    CallbackList removed;  // destroyed after the lock is released
    std::lock_guard lock(lock_);
    removed.splice(removed.end(), readyCallbacks_, position);
}

void Waitable::SetWaitCallback(Callback f) {
    {
        std::lock_guard lock(lock_);
        waitCallback_.swap(f);
    }
    // `f` now holds the previous callback and is destroyed outside the lock.
}

void Waitable::SetReady() {
    std::lock_guard lock(lock_);
    OnReadyNoLock();
}

void Waitable::OnReadyNoLock() {
    for (auto& callback : readyCallbacks_) callback();
}

void Waitable::WaitCallbackNoLock() {
    if (!IsReady() && waitCallback_) waitCallback_();
}

Waitable::CallbackPosition Waitable::AddOnReadyCallbackNoLock(Callback f) {
    WaitCallbackNoLock();
    readyCallbacks_.push_back(std::move(f));
    return std::prev(readyCallbacks_.end());
}

void Waitable::RemoveOnReadyCallbackNoLock(CallbackPosition position) {
    readyCallbacks_.erase(position);
}

// Condition

void Condition::Wait() {
    if (!IsReady()) ovra::Yield(*this);
    std::unique_lock lock(Lock());
    WaitCallbackNoLock();
    changed_.wait(lock, [this] { return IsReady(); });
}

bool Condition::WaitFor(const DateTimeDelta& delta) { return WaitUntil(DateTime::Now() + delta); }

bool Condition::WaitUntil(const DateTime& time) {
    if (!IsReady()) ovra::Yield(*this, time);
    std::unique_lock lock(Lock());
    WaitCallbackNoLock();
    const std::optional<SteadyTime> deadline = SteadyDeadline(time);
    if (!deadline) {
        changed_.wait(lock, [this] { return IsReady(); });
        return true;
    }
    return changed_.wait_until(lock, *deadline, [this] { return IsReady(); });
}

void Condition::SetReady() {
    std::unique_lock lock(Lock());
    if (IsReady()) return;
    ready_.store(true, std::memory_order_release);
    // Waiters are woken after the lock is released, also when a callback throws: the flag
    // is set, so they must not sleep on.
    auto wake = CreateScopeExitAction([&] {
        lock.unlock();
        changed_.notify_all();
    });
    OnReadyNoLock();
}

// Waiter

Waiter::RegisteredWaiter::~RegisteredWaiter() {
    if (waitable_) waitable_->RemoveOnReadyCallback(position_);
}

Waiter::~Waiter() {
    // Before the own condition goes: a waitable made ready meanwhile must find no callback
    // pointing here.
    registrations_.clear();
}

std::size_t Waiter::Add(Waitable& waitable) {
    const std::size_t index = registrations_.size();
    const auto position = waitable.AddOnReadyCallback([this, index] { MakeReady(index); });
    try {
        registrations_.emplace_back(&waitable, position);
    } catch (...) {
        waitable.RemoveOnReadyCallback(position);
        throw;
    }
    return index;
}

void Waiter::MakeReady(std::size_t index) {
    {
        std::lock_guard lock(lock_);
        if (first_ == kNone) first_ = index;
    }
    ready_.SetReady();
}

std::optional<std::size_t> Waiter::RecordedIndex() {
    std::lock_guard lock(lock_);
    if (first_ == kNone) return std::nullopt;
    return first_;
}

std::size_t Waiter::Wait() {
    if (registrations_.empty()) return 0;
    if (const auto index = RecordedIndex()) return *index;
    ready_.Wait();
    return *RecordedIndex();
}

std::optional<std::size_t> Waiter::WaitFor(const DateTimeDelta& delta) {
    if (const auto index = RecordedIndex()) return index;
    ready_.WaitUntil(DateTime::Now() + delta);
    return RecordedIndex();
}

std::optional<std::size_t> Waiter::WaitUntil(const DateTime& time) {
    if (const auto index = RecordedIndex()) return index;
    ready_.WaitUntil(time);
    return RecordedIndex();
}

namespace detail {

bool WaitNextUntil(Waitable& waitable, const DateTime& time) {
    if (DateTime::Now() >= time) return waitable.IsReady();
    return waitable.WaitUntil(time);
}

}  // namespace detail
}  // namespace ovra
