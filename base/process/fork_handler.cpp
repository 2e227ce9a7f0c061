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
};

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
void LogHookError(const wchar_t* stageText, const std::wstring& error) noexcept {
    try {
        auto record = log::LogRecord::Format(
            logging::Minimal, L"При выполнении обработчика %1% возникло исключение: %2%", stageText,
            error);
        record.SetMessageType(log::Error);
        log::Submit(std::move(record));
    } catch (...) {
    }
}

void RunStage(void (ForkHandler::*operation)(), const wchar_t* stageText) {
    Registry& registry = GetRegistry();
    if (registry.disabled.load()) return;
    // Failures are logged after the lock is released: making a record may build objects
    // (the global log context) that register fork handlers themselves.
    std::vector<std::wstring> failures;
    {
        std::lock_guard guard(registry.lock);
        const std::size_t count = registry.list.size();
        for (std::size_t i = 0; i < count; ++i) {
            try {
                (registry.list[i]->*operation)();
            } catch (...) {
                try {
                    failures.push_back(
                        detail::CurrentExceptionText().value_or(L"неизвестная ошибка"));
                } catch (...) {
                }
            }
        }
    }
    for (const auto& error : failures) LogHookError(stageText, error);
}

void PrepareHook() { RunStage(&ForkHandler::OnBeforeFork, L"перед клонированием процесса"); }
void ParentHook() {
    RunStage(&ForkHandler::OnAfterForkParent,
             L"после клонирования процесса (в родительском процессе)");
}
void ChildHook() {
    RunStage(&ForkHandler::OnAfterForkChild, L"после клонирования процесса (в дочернем процессе)");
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
