#include "base/log/async_sink.h"

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstring>
#include <utility>
#include <vector>

#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/process/fork_handler.h"
#include "base/process/thread_name.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra::log {

// The state shared by the sink and its worker; the worker holds a reference for its whole
// life.
struct AsyncSinkData {
    // Held by the worker while it hands records to the inner sink or flushes it, so that a
    // fork never copies the inner sink in the middle of a write.
    std::mutex workMutex;
    std::mutex queueMutex;
    std::unique_ptr<Sink> sink;
    std::shared_ptr<Pipeline> pipeline;
    std::vector<LogRecord> queue;
    uint64_t queuedTextBytes = 0;
    uint64_t missedCount = 0;
    boost::posix_time::time_duration flushInterval;
    std::atomic<bool> flushRequested{false};
    std::atomic<bool> stopRequested{false};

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

// Returns false when the inner sink threw; the failure is reported only when `report`.
bool SendToInnerSink(AsyncSinkData& data, LogRecord&& record, bool report) {
    try {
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

void AsyncSinkWorker(std::shared_ptr<AsyncSinkData> shared) {
    AsyncSinkData& data = *shared;
    SetCurrentThreadName(L"LogSink");
    // The worker's own records must not come back into this queue.
    if (data.pipeline) Logger::Instance().SetThreadPipeline(data.pipeline, ThreadPipelineFilter());

    auto lastFlush = SecondClockNow();
    while (!data.stopRequested.load()) {
        {
            std::lock_guard work(data.workMutex);
            const auto elapsed = SecondClockNow() - lastFlush;
            if (!DrainQueue(data) && elapsed > data.flushInterval) {
                FlushInnerSink(data);
                lastFlush = SecondClockNow();
            }
        }
        PauseWorker(data);
        if (data.flushRequested.load()) {
            std::lock_guard work(data.workMutex);
            ServeFlushRequest(data);
        }
    }
    std::lock_guard work(data.workMutex);
    DrainQueue(data);
    FlushInnerSink(data);
    // A flush requested while stopping is served too, so that no caller waits forever.
    if (data.flushRequested.load()) ServeFlushRequest(data);
}

// What a fork child inherits from a worker that does not exist in it. Never freed: the
// thread object cannot be joined there, and the state's condition variables may still count
// the parent's waiters, so destroying them could block.
struct InheritedWorkers {
    std::vector<std::unique_ptr<boost::thread>> threads;
    std::vector<std::shared_ptr<AsyncSinkData>> states;
};

InheritedWorkers& Inherited() {
    static auto* const inherited = new InheritedWorkers();
    return *inherited;
}

}  // namespace

class AsyncSink::ForkGuard : public ForkHandler {
public:
    explicit ForkGuard(AsyncSink& sink) : sink_(sink) {}
    void OnBeforeFork() override { sink_.BeforeFork(); }
    void OnAfterForkParent() override { sink_.AfterForkParent(); }
    void OnAfterForkChild() override { sink_.AfterForkChild(); }

private:
    AsyncSink& sink_;
};

AsyncSink::AsyncSink(boost::posix_time::time_duration flushInterval, std::unique_ptr<Sink> sink,
                     std::shared_ptr<Pipeline> pipeline)
    : data_(std::make_shared<AsyncSinkData>()) {
    data_->sink = std::move(sink);
    data_->pipeline = std::move(pipeline);
    data_->flushInterval = flushInterval;
    forkGuard_ = std::make_unique<ForkGuard>(*this);
}

AsyncSink::~AsyncSink() {
    if (!started_.load(std::memory_order_acquire)) return;
    data_->stopRequested.store(true);
    data_->Wake();
    worker_->join();
}

void AsyncSink::Send(const LogRecord& record) { Send(record.Clone()); }

void AsyncSink::Send(LogRecord&& record) {
    if (record.IsEmpty()) return;
    if (!started_.load(std::memory_order_acquire)) {
        std::lock_guard lock(startMutex_);
        if (!started_.load(std::memory_order_relaxed)) {
            worker_ = std::make_unique<boost::thread>(AsyncSinkWorker, data_);
            started_.store(true, std::memory_order_release);
        }
    }

    const uint64_t bytes = 4 * uint64_t{record.Message().size()};
    bool wake = false;
    {
        std::lock_guard lock(data_->queueMutex);
        if (data_->queuedTextBytes + bytes > kMaxQueuedTextBytes ||
            data_->queue.size() >= kMaxQueuedRecords) {
            ++data_->missedCount;
            return;
        }
        data_->queue.push_back(std::move(record));
        data_->queuedTextBytes += bytes;
        wake = data_->queue.size() == kWakeDepth;
    }
    if (wake) data_->Wake();
}

void AsyncSink::Flush() {
    if (!started_.load(std::memory_order_acquire)) return;  // nothing was ever queued
    if (boost::this_thread::get_id() == worker_->get_id()) {
        DrainQueue(*data_);
        return;
    }
    std::unique_lock lock(data_->flushMutex);
    const uint64_t ticket = ++data_->flushRequestedNumber;
    data_->flushRequested.store(true);
    lock.unlock();
    data_->Wake();
    lock.lock();
    data_->flushDone.wait(lock, [&] { return data_->flushServedNumber >= ticket; });
}

bool AsyncSink::Check(const LogRecord& record) const { return data_->sink->Check(record); }

void AsyncSink::BeforeFork() {
    startMutex_.lock();
    // A fork made by the inner sink on the worker thread already holds the worker's lock.
    forkFromWorker_ = started_.load() && boost::this_thread::get_id() == worker_->get_id();
    if (started_.load() && !forkFromWorker_) data_->workMutex.lock();
}

void AsyncSink::AfterForkParent() {
    if (started_.load() && !forkFromWorker_) data_->workMutex.unlock();
    startMutex_.unlock();
}

void AsyncSink::AfterForkChild() {
    // A child forked by the worker itself is that worker and carries on with its loop.
    if (started_.load() && !forkFromWorker_) {
        // The queue holds what the parent's worker still delivers; the child starts empty
        // and its first record starts a worker of its own.
        auto fresh = std::make_shared<AsyncSinkData>();
        fresh->sink = std::move(data_->sink);
        fresh->pipeline = data_->pipeline;
        fresh->flushInterval = data_->flushInterval;
        Inherited().threads.push_back(std::move(worker_));
        Inherited().states.push_back(std::exchange(data_, std::move(fresh)));
        started_.store(false);
    }
    startMutex_.unlock();
}

}  // namespace ovra::log
