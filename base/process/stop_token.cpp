#include "base/process/stop_token.h"

namespace ovra {

// StopCallback

StopCallback::StopCallback(const StopSource& source, std::function<void()>&& f) {
    Register(source.state_, std::move(f));
}

StopCallback::StopCallback(const StopToken& token, std::function<void()>&& f) {
    Register(token.state_, std::move(f));
}

void StopCallback::Register(const std::shared_ptr<detail::StopState>& state,
                            std::function<void()>&& f) {
    if (!state) return;
    position_ = state->condition.AddOnReadyCallback(std::move(f));
    state_ = state;
}

StopCallback::StopCallback(StopCallback&& other) noexcept
    : state_(std::move(other.state_)), position_(other.position_) {}

StopCallback& StopCallback::operator=(StopCallback&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
        position_ = other.position_;
    }
    return *this;
}

StopCallback::~StopCallback() { Release(); }

void StopCallback::Release() noexcept {
    if (!state_) return;
    state_->condition.RemoveOnReadyCallback(position_);
    state_.reset();
}

// StopSource

StopSource::StopSource() : state_(std::make_shared<detail::StopState>()) {}

void StopSource::RequestInterruption() { state_->condition.SetReady(); }

bool StopSource::InterruptionRequested() const { return state_->condition.IsReady(); }

StopToken StopSource::GetToken() const { return StopToken(state_); }

StopSource StopSource::CreateLinkedStopSource(StopToken token) {
    StopSource source;
    source.RegisterLinkedToken(token);
    return source;
}

void StopSource::RegisterLinkedToken(const StopToken& token) {
    // The function does not own this state: a shared owner would tie the two states into a
    // cycle that is never freed. It needs none, because destroying this state first
    // destroys its links, and each link's removal waits for a run in progress on the
    // token's state to finish.
    detail::StopState* state = state_.get();
    state_->links.emplace_back(token, [state] { state->condition.SetReady(); });
}

void StopSource::PrepareState(std::size_t n) { state_->links.reserve(n); }

// StopToken

bool StopToken::InterruptionRequested() const { return state_ && state_->condition.IsReady(); }

void StopToken::InterruptionPoint() const {
    if (InterruptionRequested()) throw ExecutionInterruptedException(L"Задача была прервана");
}

void StopToken::WaitForInterruption(const DateTimeDelta& delta) const {
    InterruptionPoint();
    if (state_) {
        state_->condition.WaitUntil(DateTime::Now() + delta);
    } else {
        Condition never;  // a plain timed sleep that still passes the cooperative-yield hook
        never.WaitUntil(DateTime::Now() + delta);
    }
    InterruptionPoint();
}

void StopToken::WaitForDataOrInterruptionImpl(Waitable& data) const {
    InterruptionPoint();
    Waiter waiter;
    AddStateToWaiter(waiter);
    waiter.Add(data);
    waiter.Wait();
    InterruptionPoint();
}

void StopToken::WaitForDataOrInterruptionImpl(Waitable& data, const DateTimeDelta& delta) const {
    InterruptionPoint();
    Waiter waiter;
    AddStateToWaiter(waiter);
    waiter.Add(data);
    waiter.WaitFor(delta);
    InterruptionPoint();
}

void StopToken::AddStateToWaiter(Waiter& waiter) const {
    if (state_) waiter.Add(state_->condition);
}

void StopToken::ThrowIncorrectWaitableList() {
    throw IncorrectWaitableListException(L"Итераторы начала и конца списка waitable'ов совпадают");
}

}  // namespace ovra
