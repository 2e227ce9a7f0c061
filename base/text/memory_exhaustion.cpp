/*
 * Keeps a process-wide list of handlers and runs them on a detached thread when memory runs short.
 * OnMemoryExhausted claims the inProgress flag and starts the thread; RunExhaustionHandlers walks
 * the list under its mutex and gives the flag back at the end.
 */
#include "base/text/memory_exhaustion.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log/log_record.h"
#include "base/process/process.h"

namespace ovra {

namespace {

struct MemoryCallbacks {
    std::mutex listMutex;
    // Set from a successful start until the handler thread ends. A flag rather than a mutex:
    // it is taken on the calling thread and given back on the handler thread.
    std::atomic<bool> inProgress{false};
    std::vector<std::unique_ptr<AbstractMemoryExhaustionCallback>> handlers;
};

MemoryCallbacks& Callbacks() {
    static MemoryCallbacks callbacks;
    return callbacks;
}

void DestroyHandlersAtExit() {
    MemoryCallbacks& callbacks = Callbacks();
    std::lock_guard<std::mutex> lock(callbacks.listMutex);
    callbacks.handlers.clear();
}

template <class... Args>
void LogExtended(const StringView& format, const Args&... args) {
    if (!log::LogRecord::CheckLevel(logging::Extended)) return;
    log::Submit(log::LogRecord::Format(logging::Extended, format, args...));
}

void RunExhaustionHandlers() {
    MemoryCallbacks& callbacks = Callbacks();
    {
        // Held for the whole run, so a handler must not register or unregister callbacks from Run:
        // the mutex is not recursive.
        std::lock_guard<std::mutex> lock(callbacks.listMutex);
        for (const auto& handler : callbacks.handlers) {
            if (!handler) continue;
            const uint64_t before = Process::MemoryUsage();
            LogExtended(L"[mem] invoking memory exhaustion handler \"%1%\"", handler->Name());
            handler->Run();
            const uint64_t after = Process::MemoryUsage();
            // Signed, since usage may grow during a run: 100 before and 130 after gives -30.
            const int64_t freed = static_cast<int64_t>(before) - static_cast<int64_t>(after);
            LogExtended(
                L"[mem] execution of memory exhaustion handler \"%1%\" is complete, memory "
                L"difference %2% bytes",
                handler->Name(), freed);
        }
    }
    callbacks.inProgress.store(false);
}

}  // namespace

void AbstractMemoryExhaustionCallback::VtblAnchor() const {}

int RegisterMemoryExhaustionCallback(std::unique_ptr<AbstractMemoryExhaustionCallback> handler) {
    MemoryCallbacks& callbacks = Callbacks();
    std::lock_guard<std::mutex> lock(callbacks.listMutex);
    // Slots are not erased before exit, so an empty list marks the first registration. Callbacks()
    // has already built the list, so the exit function runs before the list's own destructor.
    if (callbacks.handlers.empty()) std::atexit(DestroyHandlersAtExit);
    callbacks.handlers.push_back(std::move(handler));
    return static_cast<int>(callbacks.handlers.size() - 1);
}

void UnRegisterMemoryExhaustionCallback(int index) {
    MemoryCallbacks& callbacks = Callbacks();
    std::lock_guard<std::mutex> lock(callbacks.listMutex);
    if (index < 0 || static_cast<size_t>(index) >= callbacks.handlers.size()) return;
    // Emptying the slot instead of erasing it keeps the other handlers' indexes valid; the run
    // skips empty slots.
    callbacks.handlers[static_cast<size_t>(index)].reset();
}

void OnMemoryExhausted() {
    MemoryCallbacks& callbacks = Callbacks();
    // The exchange tests and sets in one step, so of several simultaneous callers just one starts
    // a thread.
    if (callbacks.inProgress.exchange(true)) {
        LogExtended(L"The memory callbacks is already in progress");
        return;
    }
    try {
        std::thread(RunExhaustionHandlers).detach();
    } catch (...) {
        // No thread exists to clear the flag, and leaving it set would block later runs.
        callbacks.inProgress.store(false);
        throw;
    }
}

}  // namespace ovra
