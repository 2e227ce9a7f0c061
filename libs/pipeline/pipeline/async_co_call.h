// Runs a blocking job on a thread of its own while the calling stage stays suspended; the
// job's value comes back to the task-queue thread as an event that resumes the stage.
//
//   auto deploy = [&] { return deployer.Deploy(dst); };
//   std::optional<std::optional<path>> result =
//       AsyncCoCall(context, deploy, WhenUnwound::WaitForTheJob);
//
// The callable is copied (or moved) to the worker. A callable that throws yields an empty
// result, so the stage sees a failure instead of waiting for ever. A stage unwound before the
// value came (a cancelled run ends) leaves the worker to itself by default: the run does not
// wait for a job that may never end (an open the system keeps waiting), and the job's value
// is dropped; such a callable must own all it uses (captures by value). A job that must not
// be left half-done, or that uses what the stage's caller owns, asks to be waited for.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

enum class WhenUnwound { LeaveTheJob, WaitForTheJob };

namespace detail {

// Whether the stage still takes the worker's value; the value is posted under the lock, so
// that none is posted once the stage has gone.
struct AsyncCoCallLink {
    std::mutex mutex;
    bool abandoned = false;
};

// The worker's thread, ended with the stage: joined once the value came or when the job is
// to be waited for, else left to run on with its value dropped.
class AsyncCoCallWorker {
public:
    AsyncCoCallWorker(std::shared_ptr<AsyncCoCallLink> link, WhenUnwound whenUnwound)
        : link_(std::move(link)), whenUnwound_(whenUnwound) {}
    ~AsyncCoCallWorker() {
        if (!thread_.joinable()) return;
        if (received_ || whenUnwound_ == WhenUnwound::WaitForTheJob) {
            thread_.join();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(link_->mutex);
            link_->abandoned = true;
        }
        thread_.detach();
    }
    AsyncCoCallWorker(const AsyncCoCallWorker&) = delete;
    AsyncCoCallWorker& operator=(const AsyncCoCallWorker&) = delete;

    void Start(std::thread thread) { thread_ = std::move(thread); }
    void Received() { received_ = true; }

private:
    std::shared_ptr<AsyncCoCallLink> link_;
    WhenUnwound whenUnwound_;
    std::thread thread_;
    bool received_ = false;
};

}  // namespace detail

template <class F>
auto AsyncCoCall(AppContext& context, F&& f, WhenUnwound whenUnwound = WhenUnwound::LeaveTheJob) {
    using Job = std::decay_t<F>;
    using Ret = std::invoke_result_t<Job&>;
    using R = std::optional<Ret>;
    using Event = AsyncCoCallResult<Job, R>;
    // Connected before the worker exists, so the result cannot be missed.
    EventCoAwaiter<Event> awaiter(context);
    auto link = std::make_shared<detail::AsyncCoCallLink>();
    detail::AsyncCoCallWorker worker(link, whenUnwound);
    // An explicit thread: a deferred call would never run and leave the stage waiting.
    worker.Start(std::thread(
        [queuer = context.GetEventQueuer(), link, job = Job(std::forward<F>(f))]() mutable {
            R value;
            try {
                value.emplace(job());
            } catch (const std::exception& e) {
                ZK_LOG_ERROR(L"Background job failed: %1%", e);
            } catch (...) {
                ZK_LOG_ERROR(L"Background job failed with an unknown exception");
            }
            std::lock_guard<std::mutex> lock(link->mutex);
            if (!link->abandoned) queuer.Emit<Event>(std::move(value));
        }));
    R result = awaiter.Await().result;
    worker.Received();
    return result;
}

}  // namespace ovra::zenkard
