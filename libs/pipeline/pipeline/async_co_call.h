// Runs a blocking job on a thread of its own while the calling stage stays suspended; the
// job's value comes back to the task-queue thread as an event that resumes the stage.
//
//   auto deploy = [&] { return deployer.Deploy(dst); };
//   std::optional<std::optional<path>> result = AsyncCoCall(context, deploy);
//
// The callable is held by reference and must outlive the call. A callable that throws
// yields an empty result, so the stage sees a failure instead of waiting for ever.
#pragma once

#include <exception>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

#include "installer/app/app_context.h"
#include "installer/app/log_lines.h"
#include "libs/pipeline/pipeline/co_awaiter.h"

namespace ovra::zenkard {

// The event that carries a worker's value; F names the call site.
template <class F, class R>
struct AsyncCoCallResult {
    R result;
};

template <class F>
auto AsyncCoCall(AppContext& context, F&& f) {
    using Ret = std::invoke_result_t<F&>;
    using R = std::optional<Ret>;
    using Event = AsyncCoCallResult<std::decay_t<F>, R>;
    // Connected before the worker exists, so the result cannot be missed.
    EventCoAwaiter<Event> awaiter(context);
    const EventQueuer queuer = context.GetEventQueuer();
    // An explicit thread: a deferred call would never run and leave the stage waiting.
    std::future<void> worker = std::async(std::launch::async, [queuer, &f] {
        R value;
        try {
            value.emplace(f());
        } catch (const std::exception& e) {
            ZK_LOG_ERROR(L"Background job failed: %1%", e);
        } catch (...) {
            ZK_LOG_ERROR(L"Background job failed with an unknown exception");
        }
        queuer.Emit<Event>(std::move(value));
    });
    R result = awaiter.Await().result;
    worker = {};
    return result;
}

}  // namespace ovra::zenkard
