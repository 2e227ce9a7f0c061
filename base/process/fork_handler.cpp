#include "base/process/fork_handler.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/log_record.h"
#include "base/process/exception_text.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

struct Registry {
    std::atomic<bool> disabled{false};
    std::mutex lock;
    std::vector<ForkHandler*> list;
    // What the handlers threw before the fork, logged by the parent once the lock is free.
    std::vector<std::wstring> prepareFailures;
};

// Whether this thread's prepare hook holds the registry's lock. The lock is kept from before
// the fork until the hook after it, so that the handlers told of the fork are exactly the
// ones told it has happened: one registered in between by another thread would otherwise
// hear only the second half (and, say, release a lock it never took).
thread_local bool t_heldForFork = false;

void PrepareHook();
void ParentHook();
void ChildHook();

Registry* CreateRegistry() {
    auto registry = std::make_unique<Registry>();
    if (const int error = pthread_atfork(&PrepareHook, &ParentHook, &ChildHook); error != 0) {
        errno = error;
        detail::ThrowInternalErrorFormat(
            L"Не удалось зарегистрировать обработчик клонирования процесса. %1%", GetSysErrorMsg());
    }
    return registry.release();
}

// Built on first use and never destroyed, so handlers that unregister during process exit
// still find it. A failed set-up throws out of the initialiser, and the next use retries.
Registry& GetRegistry() {
    static Registry* const registry = CreateRegistry();
    return *registry;
}

// Nothing may leave a fork hook, not even a failure to log.
void LogHookErrors(const wchar_t* stageText, const std::vector<std::wstring>& errors) noexcept {
    for (const auto& error : errors) {
        try {
            auto record = log::LogRecord::Format(
                logging::Minimal, L"При выполнении обработчика %1% возникло исключение: %2%",
                stageText, error);
            record.SetMessageType(log::Error);
            log::Submit(std::move(record));
        } catch (...) {
        }
    }
}

// Runs `operation` on every handler, with the registry's lock held; returns what they threw.
std::vector<std::wstring> RunHandlers(Registry& registry, void (ForkHandler::*operation)()) {
    std::vector<std::wstring> failures;
    const std::size_t count = registry.list.size();
    for (std::size_t i = 0; i < count; ++i) {
        try {
            (registry.list[i]->*operation)();
        } catch (...) {
            try {
                failures.push_back(detail::CurrentExceptionText().value_or(L"неизвестная ошибка"));
            } catch (...) {
            }
        }
    }
    return failures;
}

constexpr const wchar_t* kBeforeForkText = L"перед клонированием процесса";

void PrepareHook() {
    Registry& registry = GetRegistry();
    if (registry.disabled.load()) return;
    registry.lock.lock();
    t_heldForFork = true;
    registry.prepareFailures = RunHandlers(registry, &ForkHandler::OnBeforeFork);
}

// Failures are logged after the lock is released: making a record may build objects (the
// global log context) that register fork handlers themselves.
void AfterFork(void (ForkHandler::*operation)(), const wchar_t* stageText, bool inParent) {
    if (!t_heldForFork) return;
    Registry& registry = GetRegistry();
    std::vector<std::wstring> failures;
    if (!registry.disabled.load()) failures = RunHandlers(registry, operation);
    std::vector<std::wstring> prepareFailures;
    prepareFailures.swap(registry.prepareFailures);
    t_heldForFork = false;
    registry.lock.unlock();
    // The child only inherits what failed in the parent, which logs it.
    if (inParent) LogHookErrors(kBeforeForkText, prepareFailures);
    LogHookErrors(stageText, failures);
}

void ParentHook() {
    AfterFork(&ForkHandler::OnAfterForkParent,
              L"после клонирования процесса (в родительском процессе)", true);
}
void ChildHook() {
    AfterFork(&ForkHandler::OnAfterForkChild, L"после клонирования процесса (в дочернем процессе)",
              false);
}

}  // namespace

ForkHandler::ForkHandler() {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    registry.list.push_back(this);
}

ForkHandler::ForkHandler(const ForkHandler&) : ForkHandler() {}

ForkHandler::~ForkHandler() {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    auto& list = registry.list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == this) {
            *it = list.back();
            list.pop_back();
            return;
        }
    }
}

void DisableForkHandlers() { GetRegistry().disabled.store(true); }

}  // namespace ovra
