// CurlWorker: the one thread that runs every transfer of a request processor. Any thread
// posts tasks (start a request, close all connections, resume a paused transfer); the worker
// takes them in batches and drives the curl multi loop between batches. The thread and the
// multiplexor are made by the first task.
//
//   #include "communication/async_http/curl_client_multiplexor.h"
//   namespace http = ovra::communication::async_http;
//   auto worker = std::make_shared<http::CurlWorker>(
//       L"Default", &ovra::communication::MakeCurlClientMultiplexor);
//   auto task = std::make_unique<http::CurlWorker::AddRequestTask>();
//   task->request = std::make_unique<http::Request>(L"http://127.0.0.1:8080/");
//   worker->Add(std::move(task));   // from any thread
#pragma once

#include <sys/types.h>

#include <atomic>
#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <string>

#include "base/http/context.h"
#include "base/log/log_context.h"
#include "communication/async_http/request.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/response.h"

namespace ovra::communication::async_http {

// Tells work inside a worker's pass that the worker gives up its transfers right after the
// pass: it is ending, or a close of every connection waits to run. A callback that works
// long (decoding a body that decodes to much) asks between its steps and stops early.
// Lock-free, from any thread.
class CancelSignal {
public:
    bool Raised() const {
        return ending_.load(std::memory_order_relaxed) ||
               closesWaiting_.load(std::memory_order_relaxed) > 0;
    }

private:
    friend class CurlWorker;
    std::atomic<bool> ending_{false};
    std::atomic<int> closesWaiting_{0};
};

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
    // The stop is a flag and a wake-up, never a thread interruption, and the join is no
    // interruption point: nothing thrown leaves it. A worker that the process's exit left
    // running, or that runs in the parent of this fork child, is neither waited for nor
    // dropped: its tasks and requests stay as they are until the process ends.
    ~CurlWorker();

    // Queues the task; the first call also makes the multiplexor and starts the thread, and
    // on failure writes a fatal error record, rethrows and queues nothing. A worker that the
    // process's exit stopped starts afresh, with a new multiplexor, and drops what the stop
    // left unfinished as its end would. One that the exit left running, or that the exit is
    // stopping meanwhile, refuses the task with ovra::Exception.
    void Add(std::unique_ptr<Task> task);

    // A resume of the request's transfer that posts nothing once the worker is gone or
    // ending. It never holds the worker itself, so the worker never ends on the thread that
    // runs it: such threads run it while holding their own locks.
    static std::function<void()> ResumeCallback(const std::weak_ptr<CurlWorker>& worker,
                                                uint64_t requestId, bool receiving, bool sending);

    // The worker's cancel signal; null once the worker is gone.
    static std::shared_ptr<const CancelSignal> CancelSignalOf(
        const std::weak_ptr<CurlWorker>& worker);

    // Wait of one multi loop pass while requests are live, in milliseconds.
    static constexpr int kPerformWaitMs = 200;

private:
    using Queue = std::deque<std::unique_ptr<Task>>;
    struct Core;
    using CoreList = std::list<std::shared_ptr<Core>>;

    // What the thread works on; shared with the thread, so that the thread may outlive
    // this handle when the handle goes on the thread itself.
    struct Core {
        // The process the thread runs in; 0 until it starts. A fork child has none of it.
        std::atomic<pid_t> owner{0};
        boost::mutex mutex;
        boost::condition_variable idle;
        // Notified when the thread has been joined or has let itself go.
        boost::condition_variable gone;
        std::unique_ptr<Multiplexor> multiplexor;
        Queue queue;
        // Raised with `ending`, and while a close of all connections is queued.
        const std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>();
        std::wstring name;
        // Whoever takes the thread out of here joins it.
        boost::thread thread;
        boost::thread::id threadId;
        // No pass starts any more and nothing more is queued. Once it is set, the
        // multiplexor is taken out only under the mutex.
        bool ending = false;
        // The handle went on the worker thread, which drops what is left itself.
        bool released = false;
        // The thread has been joined, or has let itself go.
        bool threadGone = false;
        // The process's exit stopped the thread but did not wait for it to end: nobody
        // waits for it or drops its work any more.
        bool leftRunning = false;
        // The process's exit stopped the thread (set before the stop, under the mutex).
        bool stoppedByExit = false;
        // Place in the list of live workers that the process's exit stops.
        bool registered = false;
        CoreList::iterator registration;
    };

    static void WorkerThread(const std::shared_ptr<Core>& core);
    // Under the core's lock: makes the multiplexor and starts the thread.
    void Start(Core& core);
    // One pass; false once the worker is ending.
    static bool RunPass(Core& core);
    static void Run(Core& core, Task& task);
    // Queues `task` unless the worker is ending.
    static void Post(Core& core, std::unique_ptr<Task> task);
    // Under the core's lock: puts the task at the end of the queue.
    static void Enqueue(Core& core, std::unique_ptr<Task> task);
    // Ends the passes after the current one and wakes the thread.
    static void Stop(Core& core);
    // Joins the thread, or waits while whoever took it joins it; true once it has ended.
    // With a deadline, a thread still running then is left running: false.
    static bool Join(Core& core, const boost::chrono::steady_clock::time_point* deadline);
    // Drops the queued tasks, then the multiplexor with its requests.
    static void DropWork(Core& core);
    // The list of live workers, and its end at process exit.
    struct LiveWorkers;
    static LiveWorkers& Live();
    static void Register(const std::shared_ptr<Core>& core);
    static void Unregister(Core& core);
    // Keeps the core until the process ends: its thread may still use it.
    static void KeepForever(std::shared_ptr<Core> core);
    static void StopAllAtExit();
    // Runs `work`; what it throws is logged and goes no further.
    template <class F>
    static void Guarded(F&& work);

    std::shared_ptr<Core> core_;
    MultiplexorFactory factory_;
};

}  // namespace ovra::communication::async_http
