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
        detail::ThrowInternalError(
            L"Не удалось зарегистрировать обработчик клонирования процесса. " + GetSysErrorMsg());
    }
    return registry.release();
}

// Built on first use and never destroyed, so handlers that unregister during process exit
// still find it. A failed set-up throws out of the initialiser, and the next use retries.
Registry& GetRegistry() {
    static Registry* const registry = CreateRegistry();
    return *registry;
}

void RunStage(void (ForkHandler::*operation)(), const wchar_t* stageText) {
    Registry& registry = GetRegistry();
    if (registry.disabled.load()) return;
    std::lock_guard guard(registry.lock);
    const std::size_t count = registry.list.size();
    for (std::size_t i = 0; i < count; ++i) {
        try {
            (registry.list[i]->*operation)();
        } catch (...) {
            const std::wstring text =
                std::wstring(L"При выполнении обработчика ") + stageText +
                L" возникло исключение: " +
                detail::CurrentExceptionText().value_or(L"неизвестная ошибка");
            auto record = log::LogRecord::Create(logging::Minimal, text);
            record.SetMessageType(log::Error);
            log::Submit(std::move(record));
        }
    }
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
