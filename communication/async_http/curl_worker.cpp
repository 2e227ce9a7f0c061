#include "communication/async_http/curl_worker.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "base/http/session.h"
#include "base/process/thread_name.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra::communication::async_http {

CurlWorker::AddRequestTask::AddRequestTask()
    : Task(kAddRequest),
      logContext(log::ThreadContext::Get()),
      sessionContext(Session::Context().Clone()) {}

CurlWorker::CurlWorker(std::wstring name, MultiplexorFactory factory)
    : core_(std::make_shared<Core>()), factory_(std::move(factory)) {
    core_->name = std::move(name);
}

CurlWorker::~CurlWorker() {
    Core& core = *core_;
    const pid_t owner = core.owner.load();
    if (owner != 0 && owner != ::getpid()) {
        // A fork child's copy: the thread runs in the parent only, and may have held this
        // core's lock at the fork. Its requests share their connections with the parent,
        // so they are not ended here either.
        KeepForever(std::move(core_));
        return;
    }
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        if (core.threadId == boost::thread::id()) return;  // never started
        if (core.threadId == boost::this_thread::get_id()) {
            // A callback let the last handle go: the thread cannot join itself, and the
            // pass it is in still uses the multiplexor. It ends after the pass.
            core.released = true;
            core.ending = true;
            core.cancel->ending_ = true;
            return;
        }
    }
    Stop(core);
    // Left running by the exit, the thread may still use what it works on.
    if (!Join(core, nullptr)) return;
    Unregister(core);
    DropWork(core);
}

void CurlWorker::Add(std::unique_ptr<Task> task) {
    Core& core = *core_;
    Multiplexor* multiplexor;
    bool started = false;
    // What the exit's stop left unfinished; dropped unanswered outside the lock, as the end
    // of the worker drops it.
    Queue unfinished;
    std::unique_ptr<Multiplexor> stopped;
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        if (core.stoppedByExit) {
            // An exit handler or a static destructor that runs after the exit's stop: served
            // by a fresh thread, which the exit stops again after that step.
            if (!core.threadGone)
                throw Exception(L"The HTTP request processor is stopped: the process is exiting");
            std::swap(unfinished, core.queue);
            std::swap(stopped, core.multiplexor);
            core.stoppedByExit = false;
            core.ending = false;
            core.threadGone = false;
            core.cancel->ending_ = false;
            core.cancel->closesWaiting_ = 0;
        }
        if (!core.multiplexor) {
            Start(core);
            started = true;
        }
        Enqueue(core, std::move(task));
        multiplexor = core.multiplexor.get();
    }
    // Outside the lock: the exit's stop takes it too.
    if (started) Register(core_);
    core.idle.notify_one();
    // The handle is held by the caller, so the multiplexor stays.
    multiplexor->Wakeup();
}

void CurlWorker::Start(Core& core) {
    try {
        core.multiplexor = factory_(weak_from_this());
        core.thread = boost::thread([shared = core_] { WorkerThread(shared); });
        core.threadId = core.thread.get_id();
        core.owner = ::getpid();
    } catch (const Exception& e) {
        core.multiplexor.reset();
        FatalErrorMsg(L"Unable to create AsyncHttpRequestProcessor due to the following error: " +
                      e.ErrorMessage());
        throw;
    } catch (...) {
        // Without its thread the worker would queue tasks nobody runs.
        core.multiplexor.reset();
        throw;
    }
}

std::function<void()> CurlWorker::ResumeCallback(const std::weak_ptr<CurlWorker>& worker,
                                                 uint64_t requestId, bool receiving, bool sending) {
    std::weak_ptr<Core> core;
    if (auto alive = worker.lock()) core = alive->core_;
    return [core = std::move(core), requestId, receiving, sending] {
        if (auto alive = core.lock()) {
            Post(*alive, std::make_unique<ResumeRequestTask>(requestId, receiving, sending));
        }
    };
}

void CurlWorker::Post(Core& core, std::unique_ptr<Task> task) {
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        if (core.ending || !core.multiplexor) return;
        Enqueue(core, std::move(task));
        // Under the lock: an ending worker's multiplexor goes only under it.
        core.multiplexor->Wakeup();
    }
    core.idle.notify_one();
}

std::shared_ptr<const CancelSignal> CurlWorker::CancelSignalOf(
    const std::weak_ptr<CurlWorker>& worker) {
    if (auto alive = worker.lock()) return alive->core_->cancel;
    return nullptr;
}

void CurlWorker::Enqueue(Core& core, std::unique_ptr<Task> task) {
    // The transfers under way end when the close runs: a long callback need not go on.
    if (task->type == kCloseAllConnections) ++core.cancel->closesWaiting_;
    core.queue.push_back(std::move(task));
}

void CurlWorker::Stop(Core& core) {
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        core.ending = true;
        core.cancel->ending_ = true;
        if (core.multiplexor) core.multiplexor->Wakeup();
    }
    core.idle.notify_all();
}

bool CurlWorker::Join(Core& core, const boost::chrono::steady_clock::time_point* deadline) {
    // A caller's pending interruption must not end the join, and so leave a destructor.
    boost::this_thread::disable_interruption noInterruption;
    boost::thread thread;
    {
        boost::unique_lock<boost::mutex> lock(core.mutex);
        if (!core.thread.joinable()) {
            while (!core.threadGone && !core.leftRunning) {
                if (!deadline) {
                    core.gone.wait(lock);
                } else if (core.gone.wait_until(lock, *deadline) == boost::cv_status::timeout) {
                    break;
                }
            }
            return core.threadGone;
        }
        thread = std::move(core.thread);
    }
    bool ended = true;
    if (deadline) {
        ended = thread.try_join_until(*deadline);
        if (!ended) thread.detach();
    } else {
        thread.join();
    }
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        core.threadGone = ended;
        core.leftRunning = !ended;
    }
    core.gone.notify_all();
    return ended;
}

void CurlWorker::DropWork(Core& core) {
    Queue queue;
    std::unique_ptr<Multiplexor> multiplexor;
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        std::swap(queue, core.queue);
        std::swap(multiplexor, core.multiplexor);
    }
    // Queued tasks go before the multiplexor, whose requests are destroyed without
    // completing.
    queue.clear();
    multiplexor.reset();
}

void CurlWorker::WorkerThread(const std::shared_ptr<Core>& core) {
    // Stopping is a flag and a wake-up: a caller's code on this thread never meets an
    // interruption, in its own waits or in a join of another worker.
    boost::this_thread::disable_interruption noInterruption;
    SetCurrentThreadName(Format(L"HttpProc_%1%", core->name));
    while (RunPass(*core)) {
    }
    {
        boost::lock_guard<boost::mutex> guard(core->mutex);
        // Otherwise the handle's end drops what is left after joining, or the process is
        // exiting and the rest goes with it.
        if (!core->released || core->leftRunning) return;
    }
    // The handle is gone: nobody can post any more, and nobody waits for this thread
    // unless the process is exiting.
    DropWork(*core);
    Unregister(*core);
    bool gone = false;
    {
        boost::lock_guard<boost::mutex> guard(core->mutex);
        // Not taken by the exit's stop, which then joins it.
        if (core->thread.joinable()) {
            core->thread.detach();
            core->threadGone = gone = true;
        }
    }
    if (gone) core->gone.notify_all();
}

bool CurlWorker::RunPass(Core& core) {
    Queue batch;
    {
        boost::unique_lock<boost::mutex> lock(core.mutex);
        if (core.ending) return false;
        // One wait, not a loop: a spurious wake-up just makes an empty pass.
        if (core.queue.empty() && !core.multiplexor->HasActiveRequests()) core.idle.wait(lock);
        if (core.ending) return false;
        std::swap(core.queue, batch);
    }
    while (!batch.empty()) {
        std::unique_ptr<Task> task = std::move(batch.front());
        batch.pop_front();
        // A task that fails costs only itself: the rest of the batch runs.
        Guarded([&] { Run(core, *task); });
    }
    Guarded([&] { core.multiplexor->Perform(kPerformWaitMs); });
    return true;
}

template <class F>
void CurlWorker::Guarded(F&& work) {
    try {
        work();
    } catch (const Exception& e) {
        ErrorMsg(e.ErrorMessage());
    } catch (const std::exception& e) {
        ErrorMsg(DecodeExceptionMessage(BinaryStringView(e.what())));
    } catch (...) {
        ErrorMsg(L"Unknown exception");
    }
}

// The process's exit stops every live worker and joins it while the static objects its
// requests use still exist; a worker held up in a caller's callback (one that waits for
// another worker, for the exiting thread, or for a lock that thread holds) is waited for
// briefly, then left running with what it works on.
struct CurlWorker::LiveWorkers {
    boost::mutex mutex;
    CoreList cores;
    // The exit's stop is registered and has not begun.
    bool stopRegistered = false;
    // Workers left running by the exit, and a fork child's copies of the parent's.
    CoreList kept;
    pid_t pid = 0;
    // The parent's list in a fork child, kept as the fork left it.
    LiveWorkers* inherited = nullptr;
};

CurlWorker::LiveWorkers& CurlWorker::Live() {
    // Never destroyed: a handle may still go during the exit, after the stop. One list per
    // process: a fork child has none of its parent's threads, and one of them may have held
    // the parent's lock at the fork.
    static std::atomic<LiveWorkers*> current{nullptr};
    const pid_t pid = ::getpid();
    LiveWorkers* live = current.load();
    while (!live || live->pid != pid) {
        auto fresh = std::make_unique<LiveWorkers>();
        fresh->pid = pid;
        fresh->inherited = live;
        if (current.compare_exchange_weak(live, fresh.get())) return *fresh.release();
    }
    return *live;
}

void CurlWorker::Register(const std::shared_ptr<Core>& core) {
    LiveWorkers& live = Live();
    bool registerStop;
    {
        boost::lock_guard<boost::mutex> guard(live.mutex);
        core->registration = live.cores.insert(live.cores.end(), core);
        core->registered = true;
        registerStop = !std::exchange(live.stopRegistered, true);
    }
    // Registered with the first start after each stop, so that the stop runs before the exit
    // destroys anything made before that start, and after the exit handler or static
    // destructor that started a worker once the exit had begun.
    if (registerStop) std::atexit(&StopAllAtExit);
}

void CurlWorker::Unregister(Core& core) {
    LiveWorkers& live = Live();
    std::shared_ptr<Core> last;
    boost::lock_guard<boost::mutex> guard(live.mutex);
    if (!core.registered) return;
    core.registered = false;
    // Released after the lock: it may be the core's last owner.
    last = std::move(*core.registration);
    live.cores.erase(core.registration);
}

void CurlWorker::KeepForever(std::shared_ptr<Core> core) {
    LiveWorkers& live = Live();
    boost::lock_guard<boost::mutex> guard(live.mutex);
    live.kept.push_back(std::move(core));
}

void CurlWorker::StopAllAtExit() {
    // A pass ends as soon as its wake-up comes; only a callback that blocks holds a worker
    // up longer.
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::seconds(2);
    LiveWorkers& live = Live();
    for (;;) {
        CoreList cores;
        {
            boost::lock_guard<boost::mutex> guard(live.mutex);
            live.stopRegistered = false;
            if (live.cores.empty()) return;
            std::swap(cores, live.cores);
            for (const std::shared_ptr<Core>& core : cores) core->registered = false;
        }
        // All stop at once, so each has the whole wait to end in.
        for (const std::shared_ptr<Core>& core : cores) {
            {
                boost::lock_guard<boost::mutex> guard(core->mutex);
                core->stoppedByExit = true;
            }
            Stop(*core);
        }
        for (std::shared_ptr<Core>& core : cores) {
            bool own;
            {
                boost::lock_guard<boost::mutex> guard(core->mutex);
                own = core->threadId == boost::this_thread::get_id();
            }
            // A worker's own callback that exits cannot wait for its thread.
            if (!own && !Join(*core, &deadline)) KeepForever(std::move(core));
        }
    }
}

void CurlWorker::Run(Core& core, Task& task) {
    Multiplexor& multiplexor = *core.multiplexor;
    switch (task.type) {
        case kAddRequest: {
            auto& add = static_cast<AddRequestTask&>(task);
            multiplexor.Add(std::move(add.userAgent), std::move(add.request), add.method,
                            std::move(add.bodyStream), std::move(add.responseCallback),
                            std::move(add.startCallback), std::move(add.logContext),
                            std::move(add.sessionContext), add.options);
            break;
        }
        case kCloseAllConnections:
            --core.cancel->closesWaiting_;
            multiplexor.CloseAllConnections();
            break;
        case kResumeRequest: {
            const auto& resume = static_cast<const ResumeRequestTask&>(task);
            multiplexor.Resume(resume.requestId,
                               (resume.receiving ? Multiplexor::kResumeReceiving : 0) |
                                   (resume.sending ? Multiplexor::kResumeSending : 0));
            break;
        }
        default:
            break;
    }
}

}  // namespace ovra::communication::async_http
