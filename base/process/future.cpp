/*
 * Implements the part of futures and promises that does not depend on the value type: storing an
 * exception, waiting, rethrowing and winding up a promise. A setter works under the state's lock
 * and makes the waitable ready last; a reader blocks on the waitable first and looks at the result
 * afterwards. Promise and futures meet only in the shared state, so either side may go away first.
 */
#include "base/process/future.h"

namespace ovra {
namespace {

constexpr int kNoState = 0;
constexpr int kAlreadySet = 1;
constexpr int kBrokenPromise = 2;
constexpr int kAlreadyRetrieved = 3;

[[noreturn]] void ThrowFutureError(int code, const wchar_t* message) {
    throw FutureError(code, message);
}

}  // namespace

// FutureStateBase

FutureStateBase::FutureStateBase(std::unique_ptr<Waitable> waitable)
    : waitable_(std::move(waitable)) {}

FutureStateBase::~FutureStateBase() = default;

void FutureStateBase::SetException(std::exception_ptr e) {
    std::lock_guard lock(lock_);
    AssertNotReady();
    // Stored before MakeReady, because WaitForValue reads the exception without the lock as soon
    // as the waitable is ready.
    exception_ = std::move(e);
    MakeReady();
}

void FutureStateBase::AssertNotReady() const {
    // The setters call this with the state's lock held, which makes the check and the following
    // store one step: of two racing setters, the second finds the state ready.
    if (waitable_->IsReady()) {
        ThrowFutureError(kAlreadySet, L"Попытка повторной установки значения для объекта Future");
    }
}

void FutureStateBase::MakeReady() { waitable_->SetReady(); }

// A reader can wake while the setter is still inside MakeReady; taking the lock once makes it wait
// until the setter has left its critical section.
void FutureStateBase::Synchronize() const { std::lock_guard lock(lock_); }

// FutureBase

void FutureBase::AssertIsValid() const {
    if (!state_) ThrowFutureError(kNoState, L"Попытка использования невалидного объекта Future");
}

void FutureBase::Wait() const {
    AssertIsValid();
    state_->GetWaitable().Wait();
}

bool FutureBase::WaitFor(const DateTimeDelta& delta) const {
    AssertIsValid();
    return state_->GetWaitable().WaitFor(delta);
}

bool FutureBase::WaitUntil(const DateTime& time) const {
    AssertIsValid();
    return state_->GetWaitable().WaitUntil(time);
}

Waitable& FutureBase::GetWaitable() const {
    AssertIsValid();
    return state_->GetWaitable();
}

std::shared_ptr<FutureStateBase> FutureBase::WaitForValue(bool release) {
    AssertIsValid();
    state_->GetWaitable().Wait();
    // The local pointer keeps the state alive after the reset below. The release comes before the
    // rethrow, so a Get that throws leaves its future invalid too.
    std::shared_ptr<FutureStateBase> state = state_;
    if (release) state_.reset();
    if (std::exception_ptr e = state->GetException()) std::rethrow_exception(e);
    return state;
}

// PromiseBase

PromiseBase::PromiseBase(PromiseBase&& other) noexcept
    : state_(std::move(other.state_)), retrieved_(other.retrieved_.load()) {
    other.retrieved_ = false;
}

PromiseBase& PromiseBase::operator=(PromiseBase&& other) noexcept {
    // Emptying `other` first also makes self-assignment harmless: `previous` takes the state and
    // the swap hands it back.
    PromiseBase previous(std::move(other));
    Swap(previous);
    return *this;  // `previous` now holds this promise's former state and releases it
}

PromiseBase::~PromiseBase() {
    if (!state_ || state_->GetWaitable().IsReady()) return;
    std::exception_ptr broken;
    try {
        throw FutureError(kBrokenPromise, L"Не установлен результат для объекта Promise");
    } catch (...) {
        // Either the error itself or whatever failed while building it.
        broken = std::current_exception();
    }
    // A destructor cannot report a failure here; noexcept turns one into termination.
    state_->SetException(std::move(broken));
}

void PromiseBase::Swap(PromiseBase& other) noexcept {
    state_.swap(other.state_);
    // Each load and store is atomic but the exchange as a whole is not, so no other thread may use
    // either promise meanwhile.
    const bool mine = retrieved_.load();
    retrieved_ = other.retrieved_.load();
    other.retrieved_ = mine;
}

void PromiseBase::AssertStatePresent() const {
    if (!state_) ThrowFutureError(kNoState, L"Попытка использования невалидного объекта Promise");
}

void PromiseBase::AssertAndMarkRetrieved() {
    // Exchange sets the flag and returns its old value in one step, so only one of several racing
    // callers sees false.
    if (retrieved_.exchange(true)) {
        ThrowFutureError(kAlreadyRetrieved, L"Попытка повторного получения объекта Future");
    }
}

bool PromiseBase::IsAbandoned() const {
    AssertStatePresent();
    // A count of 1 means that only this promise holds the state. The flag is needed as well, since
    // a new promise whose future was not taken yet also has a count of 1.
    return retrieved_.load() && state_.use_count() == 1;
}

void PromiseBase::SetException(std::exception_ptr e) {
    AssertStatePresent();
    state_->SetException(std::move(e));
}

void PromiseBase::SetWaitCallback(std::function<void()> f) {
    AssertStatePresent();
    state_->GetWaitable().SetWaitCallback(std::move(f));
}

}  // namespace ovra
