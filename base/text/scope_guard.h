// Scope guards: run an action when a scope ends (ExecuteAlwaysPolicy) or only when it is
// left by an exception (ExecuteOnExceptionPolicy, a rollback).
//
//   #include <fcntl.h>
//   #include <unistd.h>
//   std::filesystem::path partial = "/tmp/report.part";
//   int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT, 0600);
//   auto cleanup = ovra::CreateScopeExitAction([&] { ::close(fd); });
//   auto undo = ovra::CreateRollback([&] { std::filesystem::remove(partial); });
//   // ... write the file; an exception leaving here removes it
//   undo.Release();  // the work is complete: keep it
//
// Actions must not throw: an exception leaving an action ends the process.
#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "base/process/program_exit_step.h"

namespace ovra {

struct ExecuteAlwaysPolicy {
    static constexpr bool kNoexceptCtor = true;
    bool DoExecute() const { return true; }
};

// Counts exceptions in flight instead of asking whether any is, so a rollback made inside
// a destructor that runs during unwinding still runs only for a further exception.
struct ExecuteOnExceptionPolicy {
    static constexpr bool kNoexceptCtor = false;
    int uncaughtAtStart = std::uncaught_exceptions();
    bool DoExecute() const { return std::uncaught_exceptions() != uncaughtAtStart; }
};

template <class Policy>
class RAIIAction {
public:
    static constexpr bool NOEXCEPT_CTOR = Policy::kNoexceptCtor;

    RAIIAction() noexcept = default;
    explicit RAIIAction(const std::function<void()>& action) : action_(action) {}
    explicit RAIIAction(std::function<void()>&& action) noexcept(NOEXCEPT_CTOR)
        : action_(std::move(action)) {}
    // Takes the other guard's action; the other is left disarmed. A rollback records its
    // own count of exceptions in flight at the moment of the move.
    RAIIAction(RAIIAction&& other) noexcept : action_(std::exchange(other.action_, nullptr)) {}
    // Exchanges the two actions; each guard keeps its own policy state.
    RAIIAction& operator=(RAIIAction&& other) noexcept {
        if (this != &other) std::swap(action_, other.action_);
        return *this;
    }
    RAIIAction(const RAIIAction&) = delete;
    RAIIAction& operator=(const RAIIAction&) = delete;

    ~RAIIAction() {
        if (action_ && policy_.DoExecute()) action_();
    }

    // Runs the action now (if armed) and disarms the guard.
    void Commit() noexcept {
        if (!action_) return;
        auto action = std::exchange(action_, nullptr);
        action();
    }
    // Disarms the guard without running the action.
    void Release() noexcept { action_ = nullptr; }

    bool IsArmed() const { return static_cast<bool>(action_); }

private:
    std::function<void()> action_;
    Policy policy_;
};

inline RAIIAction<ExecuteAlwaysPolicy> CreateScopeExitAction(const std::function<void()>& fn) {
    return RAIIAction<ExecuteAlwaysPolicy>(fn);
}
inline RAIIAction<ExecuteAlwaysPolicy> CreateScopeExitAction(std::function<void()>&& fn) {
    return RAIIAction<ExecuteAlwaysPolicy>(std::move(fn));
}
inline RAIIAction<ExecuteOnExceptionPolicy> CreateRollback(const std::function<void()>& fn) {
    return RAIIAction<ExecuteOnExceptionPolicy>(fn);
}
inline RAIIAction<ExecuteOnExceptionPolicy> CreateRollback(std::function<void()>&& fn) {
    return RAIIAction<ExecuteOnExceptionPolicy>(std::move(fn));
}

}  // namespace ovra
