/*
 * Carries per-thread set-up from the thread that queues work to the one that runs it: construction
 * collects both sets of callbacks on the creator, preparation runs the first set, and the returned
 * scope object runs the second when it ends.
 */
#include "base/process/thread_data.h"

#include <exception>
#include <utility>

#include "base/log/log_context.h"
#include "base/process/process.h"
#include "base/process/thread_initializer.h"

namespace ovra {

ThreadDataUse::ThreadDataUse(ThreadDataUse&& other) noexcept
    : deinit_(std::move(other.deinit_)), run_(std::exchange(other.run_, false)) {
    other.deinit_.clear();
}

ThreadDataUse::~ThreadDataUse() {
    if (!run_) return;
    try {
        for (auto& callback : deinit_) callback();
    } catch (...) {
        std::terminate();
    }
}

ThreadData::ThreadData()
    : creatorTid_(Process::CurrentProcessTid()),
      logContext_(reinterpret_cast<uintptr_t>(log::ThreadContext::Get().get())),
      init_(ThreadInitializer::Instance().Callbacks()),
      deinit_(ThreadInitializer::Instance().DeinitCallbacks()) {}

ThreadDataUse ThreadData::PrepareThreadIfNeeded(bool force) {
    const bool run = force || creatorTid_ != Process::CurrentProcessTid();
    if (run) {
        for (auto& callback : init_) callback();
    }
    // The callbacks leave this object even when `run` is false; a later forced call then
    // initialises without any de-initialisation.
    return ThreadDataUse(run, std::exchange(deinit_, {}));
}

}  // namespace ovra
