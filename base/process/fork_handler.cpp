#include "base/process/fork_handler.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/log/log_record.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra {

namespace {

struct Registry {
    std::atomic<bool> disabled{false};
    std::mutex lock;
    std::vector<ForkHandler*> handlers;
};

void BeforeFork();
void AfterForkParent();
void AfterForkChild();

// Built once; a failed pthread_atfork leaves it unbuilt, so the next use tries again.
Registry& GetRegistry() {
    static std::mutex setUp;
    static std::atomic<Registry*> registry{nullptr};
    if (Registry* r = registry.load(std::memory_order_acquire)) return *r;
    std::lock_guard guard(setUp);
    if (Registry* r = registry.load(std::memory_order_relaxed)) return *r;
    // Never destroyed: forks may happen while static objects are being destroyed.
    auto* fresh = new Registry();
    if (const int error = pthread_atfork(BeforeFork, AfterForkParent, AfterForkChild)) {
        delete fresh;
        errno = error;
        detail::ThrowInternalErrorFormat(
            L"Не удалось зарегистрировать обработчик клонирования процесса. %1%", GetSysErrorMsg());
    }
    registry.store(fresh, std::memory_order_release);
    return *fresh;
}

std::wstring CurrentErrorText() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.ErrorMessage();
    } catch (const std::exception& e) {
        const char* what = e.what();
        return detail::DecodeUtf8Replacing(what, what ? std::strlen(what) : 0);
    } catch (...) {
        return L"неизвестная ошибка";
    }
}

void RunStage(void (ForkHandler::*operation)(), const wchar_t* stage) {
    Registry& registry = GetRegistry();
    if (registry.disabled.load()) return;
    // Failures are logged after the lock is released: logging may itself create a fork
    // handler (the first record makes the global log context), which takes the lock.
    std::vector<std::wstring> failures;
    {
        std::lock_guard guard(registry.lock);
        const std::size_t count = registry.handlers.size();
        for (std::size_t i = 0; i < count; ++i) {
            try {
                (registry.handlers[i]->*operation)();
            } catch (...) {
                try {
                    failures.push_back(CurrentErrorText());
                } catch (...) {
                }
            }
        }
    }
    for (const std::wstring& failure : failures) {
        auto record = log::LogRecord::Format(
            logging::Minimal, L"При выполнении обработчика %1% возникло исключение: %2%",
            StringView(stage), failure);
        record.SetMessageType(log::Error);
        log::Submit(std::move(record));
    }
}

void BeforeFork() { RunStage(&ForkHandler::OnBeforeFork, L"перед клонированием процесса"); }

void AfterForkParent() {
    RunStage(&ForkHandler::OnAfterForkParent,
             L"после клонирования процесса (в родительском процессе)");
}

void AfterForkChild() {
    RunStage(&ForkHandler::OnAfterForkChild, L"после клонирования процесса (в дочернем процессе)");
}

}  // namespace

ForkHandler::ForkHandler() {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    registry.handlers.push_back(this);
}

ForkHandler::~ForkHandler() {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    auto& list = registry.handlers;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == this) {
            list[i] = list.back();
            list.pop_back();
            break;
        }
    }
}

void DisableForkHandlers() { GetRegistry().disabled.store(true); }

}  // namespace ovra
