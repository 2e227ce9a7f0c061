// Per-thread data handed to a thread that runs work on behalf of another: the creator's
// thread id and a fresh set of initialisation and de-initialisation callbacks from
// ovra::ThreadInitializer. Captured on the creating thread, prepared on the running one.
//
//   ovra::ThreadData data;                          // on the thread that queues the work
//   std::thread worker([data = std::move(data)]() mutable {
//       ovra::ThreadDataUse use = data.PrepareThreadIfNeeded(false);   // on the worker
//       // the work
//   });                                             // deinit callbacks run as `use` ends
//   worker.join();
//
// Neither type has a lock: one thread uses an object at a time, handed over through the
// caller's own synchronisation.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

// Runs the de-initialisation callbacks when its scope ends, when the initialisation
// callbacks ran for it. Move-only; a moved-from object does nothing.
class ThreadDataUse {
public:
    ThreadDataUse(bool run, std::vector<std::function<void()>> deinit)
        : deinit_(std::move(deinit)), run_(run) {}
    ThreadDataUse(ThreadDataUse&& other) noexcept;
    ThreadDataUse& operator=(ThreadDataUse&&) = delete;
    ThreadDataUse(const ThreadDataUse&) = delete;
    ThreadDataUse& operator=(const ThreadDataUse&) = delete;
    // Calls each de-initialisation callback in order; one that throws (or is empty) ends the
    // process through std::terminate.
    ~ThreadDataUse();

private:
    std::vector<std::function<void()>> deinit_;
    bool run_;
};

class ThreadData {
public:
    // Captures the calling thread's id and asks the registry for a fresh set of callbacks
    // (each factory called once, in registration order). A factory's exception propagates.
    ThreadData();

    // Runs the initialisation callbacks, in order, when `force` is set or the calling thread
    // is not the creator, and hands the de-initialisation callbacks to the returned scope
    // (only the first call hands any out). An initialisation callback's exception (or
    // std::bad_function_call for an empty one) propagates at once; the de-initialisation
    // callbacks then stay here.
    ThreadDataUse PrepareThreadIfNeeded(bool force);

    int64_t CreatorThreadId() const { return creatorTid_; }

private:
    int64_t creatorTid_;
    // The address of the creating thread's log context, zero when it had none; kept as a
    // plain word, never dereferenced (nothing reads it).
    uintptr_t logContext_ = 0;
    std::vector<std::function<void()>> init_;
    std::vector<std::function<void()>> deinit_;
};

}  // namespace ovra
