// CurlWorker: the one thread that runs every transfer of a request processor. Any thread
// posts tasks (start a request, close all connections, resume a paused transfer); the worker
// takes them in batches and drives the curl multi loop between batches. The thread and the
// multiplexor are made by the first task.
//
//   auto worker = std::make_shared<CurlWorker>(L"Default", factory);
//   worker->Add(std::move(task));   // from any thread
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "base/http/context.h"
#include "base/log/log_context.h"
#include "communication/async_http/request.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/response.h"

namespace ovra::communication::async_http {

class CurlWorker : public std::enable_shared_from_this<CurlWorker> {
public:
    enum TaskType : int32_t { kAddRequest = 0, kCloseAllConnections = 1, kResumeRequest = 2 };

    struct Task {
        explicit Task(int32_t type) : type(type) {}
        virtual ~Task() = default;
        int32_t type;
    };

    // Starts a request; it runs under the log and session contexts of the thread that made
    // the task.
    struct AddRequestTask : Task {
        AddRequestTask();
        std::wstring userAgent;
        std::unique_ptr<Request> request;
        HttpMethod method = GET;
        // The caller's sink for the response body; may be empty.
        std::unique_ptr<std::iostream> bodyStream;
        std::function<void(Response)> responseCallback;
        // Runs when the request begins to run on the worker.
        std::function<void()> startCallback;
        log::ImmutablePtr<log::ThreadContext> logContext;
        RequestOptions options = 0;
        std::shared_ptr<IContext> sessionContext;
    };

    struct ResumeRequestTask : Task {
        ResumeRequestTask(uint64_t requestId, bool receiving, bool sending)
            : Task(kResumeRequest), requestId(requestId), receiving(receiving), sending(sending) {}
        uint64_t requestId;
        bool receiving;
        bool sending;
    };

    // The curl multi loop the worker drives; used on the worker thread only, except Wakeup.
    class Multiplexor {
    public:
        // Resume flags.
        static constexpr int kResumeSending = 1;
        static constexpr int kResumeReceiving = 2;

        virtual ~Multiplexor() = default;
        virtual void Add(std::wstring userAgent, std::unique_ptr<Request> request,
                         HttpMethod method, std::unique_ptr<std::iostream> bodyStream,
                         std::function<void(Response)> responseCallback,
                         std::function<void()> startCallback,
                         log::ImmutablePtr<log::ThreadContext> logContext,
                         std::shared_ptr<IContext> sessionContext, RequestOptions options) = 0;
        virtual void CloseAllConnections() = 0;
        // Unknown ids are ignored.
        virtual void Resume(uint64_t requestId, int flags) = 0;
        // One pass of the loop, blocking at most `waitMs` milliseconds.
        virtual void Perform(int waitMs) = 0;
        virtual bool HasActiveRequests() const = 0;
        // Cuts the current Perform wait short; safe from any thread.
        virtual void Wakeup() = 0;
    };
    using MultiplexorFactory =
        std::function<std::unique_ptr<Multiplexor>(std::weak_ptr<CurlWorker>)>;

    // The worker makes its multiplexor with `factory` on the first Add.
    CurlWorker(std::wstring name, MultiplexorFactory factory);
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;
    // Stops the thread after the pass it is in and joins it; tasks still queued are
    // destroyed without running, and live requests are dropped unanswered (a body or stream
    // handed out early then ends failed): a transfer held by its reader never ends on its
    // own. On the worker thread itself (the last handle released by a callback) the thread
    // is left to end the pass it is in; then it drops its tasks and requests the same way.
    ~CurlWorker();

    // Queues the task; the first call also makes the multiplexor and starts the thread, and
    // on failure writes a fatal error record, rethrows and queues nothing.
    void Add(std::unique_ptr<Task> task);

    // A resume of the request's transfer that posts nothing once the worker is gone.
    static std::function<void()> ResumeCallback(std::weak_ptr<CurlWorker> worker,
                                                uint64_t requestId, bool receiving, bool sending);

    // Wait of one multi loop pass while requests are live, in milliseconds.
    static constexpr int kPerformWaitMs = 200;

private:
    using Queue = std::deque<std::unique_ptr<Task>>;

    // What the thread works on; shared with the thread, so that the thread may outlive
    // this handle when the handle goes on the thread itself.
    struct Core {
        boost::mutex mutex;
        boost::condition_variable idle;
        std::unique_ptr<Multiplexor> multiplexor;
        Queue queue;
        std::wstring name;
        // Set on the worker thread only: the handle went during the current pass.
        bool released = false;
        // The handle went on another thread, which joins this one.
        std::atomic<bool> stopped{false};
    };

    static void WorkerThread(const std::shared_ptr<Core>& core);
    static void RunPass(Core& core);
    static void Run(Core& core, Task& task);
    // Runs `work`; what it throws is logged and goes no further (an interruption does).
    template <class F>
    static void Guarded(F&& work);

    boost::thread thread_;
    std::shared_ptr<Core> core_;
    MultiplexorFactory factory_;
};

}  // namespace ovra::communication::async_http
