#include "base/log/async_sink.h"

#include <pthread.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/process/fork_handler.h"
#include "base/process/process_fork_hooks.h"
#include "base/process/thread_name.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra::log {

// The state shared by the sink and its worker; the worker holds a reference for its whole
// life.
struct AsyncSinkData {
    // Whether the worker is inside the inner sink (a count: the inner sink may flush this
    // sink on the worker), and whether a fork waits for it to come out and stay out, so that
    // a fork copies the inner sink in the middle of a write only when that write outlasts
    // the wait (2 s). No lock of the sink is held while the inner sink runs.
    std::mutex deliveryMutex;
    std::condition_variable deliveryChanged;
    int delivering = 0;
    bool forkPending = false;

    std::mutex queueMutex;
    std::unique_ptr<Sink> sink;
    std::shared_ptr<Pipeline> pipeline;
    std::vector<LogRecord> queue;
    uint64_t queuedTextBytes = 0;
    uint64_t missedCount = 0;
    boost::posix_time::time_duration flushInterval;
    std::atomic<bool> flushRequested{false};
    std::atomic<bool> stopRequested{false};
    // Set by a sink released on its own worker, which cannot join itself: the worker keeps
    // the sink's state until it ends. Touched by the worker thread only.
    std::shared_ptr<void> keepAlive;

    // Flush requests are numbered; a caller waits until the worker has served its number,
    // so every Flush call waits for its own drain, not only the first one.
    std::mutex flushMutex;
    std::condition_variable flushDone;
    uint64_t flushRequestedNumber = 0;
    uint64_t flushServedNumber = 0;

    // Wakes the worker before its 100 ms pause ends when a flush or the stop is requested
    // or the queue fills up.
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool wakeRequested = false;

    void Wake() {
        {
            std::lock_guard lock(wakeMutex);
            wakeRequested = true;
        }
        wake.notify_one();
    }
};

namespace {

constexpr auto kWorkerPause = std::chrono::milliseconds(100);
// A queue filled to this depth wakes the worker at once rather than at the end of its pause,
// so that a busy producer does not run into the limit between two passes.
constexpr uint64_t kWakeDepth = AsyncSink::kMaxQueuedRecords / 2;

constexpr const wchar_t* kSendFailure = L"Исключение при отправке из AsyncSink: ";

boost::posix_time::ptime SecondClockNow() {
    return boost::posix_time::second_clock::universal_time();
}

// Reports a failure of the inner sink through the worker's own pipeline.
void ReportSendFailure() noexcept {
    try {
        throw;
    } catch (const Exception& e) {
        ErrorMsg(std::wstring(kSendFailure) + e.ErrorMessage());
    } catch (const std::exception& e) {
        const char* what = e.what();
        ErrorMsg(std::wstring(kSendFailure) +
                 ovra::detail::DecodeUtf8Replacing(what, what ? std::strlen(what) : 0));
    } catch (...) {
        ErrorMsg(std::wstring(kSendFailure) + L"неизвестная ошибка");
    }
}

// Brackets each call of the inner sink. A fork under way keeps the worker out until it is
// over; a call inside a call (the inner sink flushing this sink) goes on.
class Delivery {
public:
    explicit Delivery(AsyncSinkData& data) : data_(data) {
        std::unique_lock lock(data_.deliveryMutex);
        data_.deliveryChanged.wait(lock,
                                   [&] { return !data_.forkPending || data_.delivering > 0; });
        ++data_.delivering;
    }
    ~Delivery() {
        {
            std::lock_guard lock(data_.deliveryMutex);
            --data_.delivering;
        }
        data_.deliveryChanged.notify_all();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    AsyncSinkData& data_;
};

// Returns false when the inner sink threw; the failure is reported only when `report`.
bool SendToInnerSink(AsyncSinkData& data, LogRecord&& record, bool report) {
    try {
        const Delivery delivery(data);
        data.sink->Send(std::move(record));
        return true;
    } catch (...) {
        if (report) ReportSendFailure();
        return false;
    }
}

// Hands everything queued to the inner sink; false when nothing was queued.
bool DrainQueue(AsyncSinkData& data) {
    std::vector<LogRecord> batch;
    uint64_t missed = 0;
    {
        std::lock_guard lock(data.queueMutex);
        batch.swap(data.queue);
        missed = data.missedCount;
        data.queuedTextBytes = 0;
        data.missedCount = 0;
    }
    if (batch.empty()) return false;

    // A record that fails to reach the inner sink does not take the records after it
    // down with it; the first failure of a batch is reported.
    bool reported = false;
    for (LogRecord& record : batch) {
        if (!SendToInnerSink(data, std::move(record), !reported)) reported = true;
    }
    if (missed != 0) {
        auto report =
            LogRecord::Format(logging::Minimal, L"%1% log records missed due to AsyncSink overflow",
                              static_cast<unsigned long>(missed));
        report.SetMessageType(Warning);
        SendToInnerSink(data, std::move(report), !reported);
    }
    return true;
}

void FlushInnerSink(AsyncSinkData& data) {
    try {
        const Delivery delivery(data);
        data.sink->Flush();
    } catch (...) {
        ReportSendFailure();
    }
}

void ServeFlushRequest(AsyncSinkData& data) {
    uint64_t serving;
    {
        std::lock_guard lock(data.flushMutex);
        serving = data.flushRequestedNumber;
        data.flushRequested.store(false);
    }
    // Every record sent before the request numbered `serving` is in the queue by now.
    DrainQueue(data);
    FlushInnerSink(data);
    {
        std::lock_guard lock(data.flushMutex);
        data.flushServedNumber = serving;
    }
    data.flushDone.notify_all();
}

void PauseWorker(AsyncSinkData& data) {
    std::unique_lock lock(data.wakeMutex);
    data.wake.wait_for(lock, kWorkerPause, [&] { return data.wakeRequested; });
    data.wakeRequested = false;
}

}  // namespace

namespace detail {

namespace {

// How long the process's exit waits for the workers of sinks released on them.
constexpr auto kDetachedDrainLimit = std::chrono::seconds(5);

// Workers of sinks released on them that have not ended, in this process. A count polled at
// exit rather than a lock and a condition: a fork child inherits it from threads it does not
// have.
std::atomic<int> g_detachedWorkers{0};
// Whether this thread is such a worker.
thread_local bool t_detachedWorker = false;

// A fork child has none of the parent's threads: of the workers, only the forking thread
// itself may go on in it.
void CountOnlyTheForkingWorker() { g_detachedWorkers.store(t_detachedWorker ? 1 : 0); }

// At library load, while no fork is under way: registered later, on a worker that a fork's
// hook waits for, it would wait for that fork's hooks to end.
[[maybe_unused]] const bool g_countedPerProcess =
    ovra::detail::AddProcessForkHooks(nullptr, nullptr, &CountOnlyTheForkingWorker) == 0;

// An exit made on such a worker does not wait for itself.
int WorkersAwaitedAtExit() { return g_detachedWorkers.load() - (t_detachedWorker ? 1 : 0); }

void AwaitDetachedWorkersAtExit() {
    const auto deadline = std::chrono::steady_clock::now() + kDetachedDrainLimit;
    while (WorkersAwaitedAtExit() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Both on the worker thread.
void DetachedWorkerStarted() {
    // Registered with the first such worker: what it needs was built before, and is
    // destroyed after this wait.
    static const bool registered = (std::atexit(&AwaitDetachedWorkersAtExit), true);
    (void)registered;
    t_detachedWorker = true;
    g_detachedWorkers.fetch_add(1);
}

void DetachedWorkerEnded() {
    t_detachedWorker = false;
    g_detachedWorkers.fetch_sub(1);
}

}  // namespace detail

namespace {

void AsyncSinkWorker(std::shared_ptr<AsyncSinkData> shared) {
    AsyncSinkData& data = *shared;
    SetCurrentThreadName(L"LogSink");
    // The worker's own records must not come back into this queue.
    if (data.pipeline) Logger::Instance().SetThreadPipeline(data.pipeline, ThreadPipelineFilter());

    auto lastFlush = SecondClockNow();
    while (!data.stopRequested.load()) {
        const auto elapsed = SecondClockNow() - lastFlush;
        if (!DrainQueue(data) && elapsed > data.flushInterval) {
            FlushInnerSink(data);
            lastFlush = SecondClockNow();
        }
        PauseWorker(data);
        if (data.flushRequested.load()) ServeFlushRequest(data);
    }
    DrainQueue(data);
    FlushInnerSink(data);
    // A flush requested while stopping is served too, so that no caller waits forever.
    if (data.flushRequested.load()) ServeFlushRequest(data);
    // A sink released on this thread left what it shares with its hooks to the worker.
    const bool detached = data.keepAlive != nullptr;
    data.keepAlive.reset();
    shared.reset();  // the last owner of the inner sink, when detached
    if (detached) detail::DetachedWorkerEnded();
}

// What a fork child inherits from a worker that does not exist in it. Never freed: the
// thread object cannot be joined there, and the state's locks and condition variables may
// still be held or waited on by the parent's threads, so destroying them could block.
struct InheritedWorkers {
    std::vector<std::unique_ptr<boost::thread>> threads;
    std::vector<std::shared_ptr<AsyncSinkData>> states;
    std::vector<std::unique_ptr<std::mutex>> locks;
};

InheritedWorkers& Inherited() {
    static auto* const inherited = new InheritedWorkers();
    return *inherited;
}

}  // namespace

// The sink's state that its fork hooks share: a sink released on its own worker leaves it to
// the worker, which ends after delivering what is queued. The worker holds none of it
// otherwise, so that a fork child, where the worker does not exist, frees it with the sink.
struct AsyncSink::Core {
    class ForkGuard : public ForkHandler {
    public:
        explicit ForkGuard(Core& core) : ForkHandler(kRegisterLater), core_(core) { Register(); }
        ~ForkGuard() override { Unregister(); }
        void OnBeforeFork() override { core_.BeforeFork(); }
        void OnAfterForkParent() override { core_.AfterForkParent(); }
        void OnAfterForkChild() override { core_.AfterForkChild(); }

    private:
        Core& core_;
    };

    void BeforeFork();
    void AfterForkParent();
    void AfterForkChild();
    // Starts the worker unless it runs or a fork is under way; under startMutex.
    void StartWorker();
    // Also once the worker is detached.
    bool OnWorker() const { return started.load() && pthread_equal(pthread_self(), workerHandle); }

    // Guards the start of the worker. Replaced in a fork child, where a thread the child does
    // not have may have held it.
    std::unique_ptr<std::mutex> startMutex = std::make_unique<std::mutex>();
    std::atomic<bool> started{false};
    std::unique_ptr<boost::thread> worker;
    pthread_t workerHandle{};
    std::shared_ptr<AsyncSinkData> data = std::make_shared<AsyncSinkData>();
    // Set by the hook before a fork until the hook after it, under startMutex: no worker
    // starts meanwhile; records sent then wait in the queue.
    bool forkPending = false;
    bool startedAtFork = false;
    bool forkFromWorker = false;
    // Last, so that it is unregistered before anything a fork hook touches goes away.
    std::unique_ptr<ForkGuard> forkGuard;
};

void AsyncSink::Core::StartWorker() {
    if (started.load(std::memory_order_relaxed) || forkPending) return;
    // Moved into the worker's call, so that the thread object keeps no reference of its own.
    worker = std::make_unique<boost::thread>(
        [data = data]() mutable { AsyncSinkWorker(std::move(data)); });
    workerHandle = worker->native_handle();
    started.store(true, std::memory_order_release);
}

void AsyncSink::Core::BeforeFork() {
    {
        std::lock_guard lock(*startMutex);
        forkPending = true;
        startedAtFork = started.load();
        // A fork made by the inner sink on the worker thread is inside a delivery already.
        forkFromWorker = OnWorker();
    }
    if (!startedAtFork || forkFromWorker) return;
    std::unique_lock lock(data->deliveryMutex);
    data->forkPending = true;
    // A worker whose inner sink forks too waits for this fork to end, inside its delivery:
    // the inner sink is copied at the point where it forks. One that stays in its inner sink
    // (a write to a pipe nobody reads) is waited for as long as a fork waits for the locks it
    // holds, and the inner sink is then copied as the worker left it.
    const auto deadline = std::chrono::steady_clock::now() + ovra::detail::kForkWaitLimit;
    while (!data->deliveryChanged.wait_for(lock, std::chrono::milliseconds(10),
                                           [&] { return data->delivering == 0; })) {
        if (ovra::detail::IsWaitingToFork(workerHandle) ||
            std::chrono::steady_clock::now() >= deadline)
            return;
    }
}

void AsyncSink::Core::AfterForkParent() {
    {
        std::lock_guard lock(data->deliveryMutex);
        data->forkPending = false;
    }
    data->deliveryChanged.notify_all();
    std::lock_guard lock(*startMutex);
    forkPending = false;
    // Records sent meanwhile wait for a worker.
    bool queued = false;
    {
        std::lock_guard queueLock(data->queueMutex);
        queued = !data->queue.empty() || data->missedCount != 0;
    }
    if (queued) StartWorker();
}

void AsyncSink::Core::AfterForkChild() {
    // A child forked by the worker itself is that worker and carries on with its loop.
    if (!forkFromWorker) {
        // The queue holds what the parent's worker still delivers; the child starts empty
        // and its first record starts a worker of its own.
        auto fresh = std::make_shared<AsyncSinkData>();
        fresh->sink = std::move(data->sink);
        fresh->pipeline = data->pipeline;
        fresh->flushInterval = data->flushInterval;
        if (worker) Inherited().threads.push_back(std::move(worker));
        Inherited().states.push_back(std::exchange(data, std::move(fresh)));
        started.store(false);
    }
    Inherited().locks.push_back(std::exchange(startMutex, std::make_unique<std::mutex>()));
    forkPending = false;
}

AsyncSink::AsyncSink(boost::posix_time::time_duration flushInterval, std::unique_ptr<Sink> sink,
                     std::shared_ptr<Pipeline> pipeline)
    : core_(std::make_shared<Core>()) {
    core_->data->sink = std::move(sink);
    core_->data->pipeline = std::move(pipeline);
    core_->data->flushInterval = flushInterval;
    core_->forkGuard = std::make_unique<Core::ForkGuard>(*core_);
}

AsyncSink::~AsyncSink() {
    Core& core = *core_;
    if (!core.started.load(std::memory_order_acquire)) {
        // Records sent while a fork kept the worker from starting.
        if (DrainQueue(*core.data)) FlushInnerSink(*core.data);
        return;
    }
    core.data->stopRequested.store(true);
    core.data->Wake();
    if (core.OnWorker()) {
        // Released by the inner sink: the worker cannot join itself, so it ends on its own
        // once the record in hand is delivered, delivering what is queued first.
        core.data->keepAlive = core_;
        detail::DetachedWorkerStarted();
        core.worker->detach();
        return;
    }
    core.worker->join();
}

void AsyncSink::Send(const LogRecord& record) { Send(record.Clone()); }

void AsyncSink::Send(LogRecord&& record) {
    if (record.IsEmpty()) return;
    Core& core = *core_;
    if (!core.started.load(std::memory_order_acquire)) {
        std::lock_guard lock(*core.startMutex);
        core.StartWorker();
    }
    AsyncSinkData& data = *core.data;

    const uint64_t bytes = 4 * uint64_t{record.Message().size()};
    bool wake = false;
    {
        std::lock_guard lock(data.queueMutex);
        if (data.queuedTextBytes + bytes > kMaxQueuedTextBytes ||
            data.queue.size() >= kMaxQueuedRecords) {
            ++data.missedCount;
            return;
        }
        data.queue.push_back(std::move(record));
        data.queuedTextBytes += bytes;
        wake = data.queue.size() == kWakeDepth;
    }
    if (wake) data.Wake();
}

void AsyncSink::Flush() {
    Core& core = *core_;
    if (!core.started.load(std::memory_order_acquire)) return;  // nothing was ever queued
    AsyncSinkData& data = *core.data;
    if (core.OnWorker()) {
        DrainQueue(data);
        return;
    }
    std::unique_lock lock(data.flushMutex);
    const uint64_t ticket = ++data.flushRequestedNumber;
    data.flushRequested.store(true);
    lock.unlock();
    data.Wake();
    lock.lock();
    data.flushDone.wait(lock, [&] { return data.flushServedNumber >= ticket; });
}

bool AsyncSink::Check(const LogRecord& record) const { return core_->data->sink->Check(record); }

}  // namespace ovra::log
