// Runs a blocking job on a thread of its own while the calling stage stays suspended; the
// job's value comes back to the task-queue thread as an event that resumes the stage.
//
//   auto deploy = [&] { return deployer.Deploy(dst); };
//   std::optional<std::optional<path>> result =
//       AsyncCoCall(context, deploy, WhenUnwound::WaitForTheJob);
//
// The callable is copied (or moved) to the worker; one that takes a std::stop_token gets one,
// requested when the stage is unwound before the value came. A callable that throws yields
// an empty result, so the stage sees a failure instead of waiting for ever. A stage unwound
// before the value came (a cancelled run ends) leaves the worker to itself by default: the
// run does not wait for a job that may never end (an open the system keeps waiting), and the
// job's value is dropped; such a callable must own all it uses (captures by value). A job
// that must not be left half-done, or that uses what the stage's caller owns, asks to be
// waited for. A job that can stop on its token and undo what it started (a file it writes)
// asks to be stopped: the stage's end then waits for it within kStoppedJobWait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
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

enum class WhenUnwound {
    LeaveTheJob,
    WaitForTheJob,
    // The job's stop token is requested and the job waited for within kStoppedJobWait, its
    // value (and what that owns) destroyed on its own thread; a job still running then is
    // left as with LeaveTheJob.
    StopTheJob
};

// How long a stage's end waits for a job it asked to stop: far beyond what stopping between
// two writes and removing what was written costs on a loaded machine, and still an end that
// comes when a job is stuck in a call that never returns (a file system that hangs).
inline constexpr std::chrono::seconds kStoppedJobWait{10};

namespace detail {

// Whether the stage still takes the worker's value (the value is posted under the lock, so
// that none is posted once the stage has gone), and whether the job has ended.
struct AsyncCoCallLink {
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;
    bool ended = false;  // the job, its value and all they own are gone
};

template <class Job>
using AsyncJobResult = typename std::conditional_t<std::is_invocable_v<Job&, std::stop_token>,
                                                   std::invoke_result<Job&, std::stop_token>,
                                                   std::invoke_result<Job&>>::type;

template <class Job>
AsyncJobResult<Job> CallJob(Job& job, const std::stop_token& stop) {
    if constexpr (std::is_invocable_v<Job&, std::stop_token>) {
        return job(stop);
    } else {
        return job();
    }
}

// The worker's thread, ended with the stage: joined once the value came or when the job is
// to be waited for; else asked to stop and, as the job asked, waited for within a limit or
// left to run on with its value dropped.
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
        // Outside the lock: the job's stop callbacks run here.
        stop_.request_stop();
        if (whenUnwound_ == WhenUnwound::StopTheJob) {
            std::unique_lock<std::mutex> lock(link_->mutex);
            if (link_->changed.wait_for(lock, kStoppedJobWait, [this] { return link_->ended; })) {
                lock.unlock();
                thread_.join();  // only returning from its function
                return;
            }
        }
        thread_.detach();
    }
    AsyncCoCallWorker(const AsyncCoCallWorker&) = delete;
    AsyncCoCallWorker& operator=(const AsyncCoCallWorker&) = delete;

    std::stop_token StopToken() const { return stop_.get_token(); }
    void Start(std::thread thread) { thread_ = std::move(thread); }
    void Received() { received_ = true; }

private:
    std::shared_ptr<AsyncCoCallLink> link_;
    WhenUnwound whenUnwound_;
    std::stop_source stop_;
    std::thread thread_;
    bool received_ = false;
};

}  // namespace detail

template <class F>
auto AsyncCoCall(AppContext& context, F&& f, WhenUnwound whenUnwound = WhenUnwound::LeaveTheJob) {
    using Job = std::decay_t<F>;
    using Ret = detail::AsyncJobResult<Job>;
    using R = std::optional<Ret>;
    using Event = AsyncCoCallResult<Job, R>;
    // Connected before the worker exists, so the result cannot be missed.
    EventCoAwaiter<Event> awaiter(context);
    auto link = std::make_shared<detail::AsyncCoCallLink>();
    detail::AsyncCoCallWorker worker(link, whenUnwound);
    // An explicit thread: a deferred call would never run and leave the stage waiting.
    worker.Start(std::thread([queuer = context.GetEventQueuer(), link, stop = worker.StopToken(),
                              job = Job(std::forward<F>(f))]() mutable {
        {
            // Destroyed in here with the value: a job waited for has undone what it leaves.
            Job running(std::move(job));
            R value;
            try {
                value.emplace(detail::CallJob(running, stop));
            } catch (const std::exception& e) {
                ZK_LOG_ERROR(L"Background job failed: %1%", e);
            } catch (...) {
                ZK_LOG_ERROR(L"Background job failed with an unknown exception");
            }
            std::lock_guard<std::mutex> lock(link->mutex);
            if (!link->abandoned) queuer.Emit<Event>(std::move(value));
        }
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->ended = true;
        }
        link->changed.notify_all();
    }));
    R result = awaiter.Await().result;
    worker.Received();
    return result;
}

}  // namespace ovra::zenkard
