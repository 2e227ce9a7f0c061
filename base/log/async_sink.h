// A sink that decouples logging threads from a slow destination: callers only queue
// records; one worker thread, named "LogSink", hands them to the inner sink in batches.
//
//   #include "base/log/file_sink.h"
//   #include "base/log/pipeline.h"
//   ovra::log::Pipeline pipeline;
//   auto fileSink = std::make_unique<ovra::log::FileSink>(L"logs", L"events", L"log", true, 0);
//   auto workerPipeline = std::make_shared<ovra::log::Pipeline>();   // the worker's own records
//   auto async = std::make_unique<ovra::log::AsyncSink>(
//       boost::posix_time::seconds(1), std::move(fileSink), workerPipeline);
//   pipeline.PushBack(std::move(async));
//
// The queue holds at most 60000 records and 52428799 bytes of message text (4 per
// character); records beyond that are dropped, counted, and reported to the inner sink as a
// WARNING "N log records missed due to AsyncSink overflow" after the next batch. The worker
// flushes the inner sink after `flushInterval` of idleness, on Flush and on destruction.
// Whatever the worker logs itself goes to `pipeline` (when given), never into its own queue.
// A fork child has no worker: its sink starts one of its own on the child's first record and
// leaves the records the parent had queued to the parent. A fork waits for the worker to come
// out of the inner sink, at most 2 s: past that (the inner sink writes to a pipe nobody reads)
// the child gets the inner sink in the middle of that write.
#pragma once

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <cstdint>
#include <memory>

#include "base/log/sink.h"

namespace ovra::log {

class Pipeline;

class AsyncSink : public Sink {
public:
    static constexpr uint64_t kMaxQueuedRecords = 60000;
    static constexpr uint64_t kMaxQueuedTextBytes = 52428799;

    // Takes over the inner sink and shares the worker's pipeline (may be null). No thread
    // runs until the first record is sent.
    AsyncSink(boost::posix_time::time_duration flushInterval, std::unique_ptr<Sink> sink,
              std::shared_ptr<Pipeline> pipeline);
    // Delivers everything queued, flushes the inner sink and stops the worker. Must not
    // run while another thread is inside Flush. Run by the inner sink on the worker (which
    // released the sink), it leaves the worker to deliver what is queued and end on its own;
    // the process's exit waits up to 5 s for such workers of that process (not for the
    // thread that exits, when it is one of them), and they may still fork.
    ~AsyncSink() override;

    // Queues a clone of the record.
    void Send(const LogRecord& record) override;
    // Queues the record's body (the caller's record is left empty), or counts it as missed
    // when the queue is full. Starts the worker first; when it cannot be started, throws
    // boost::thread_resource_error and the record is neither queued nor counted.
    void Send(LogRecord&& record) override;
    // Returns once every record sent before the call has passed the inner sink's Send and
    // the inner sink has been flushed. On the worker thread itself it only drains the queue.
    void Flush() override;
    // Whatever the inner sink accepts.
    bool Check(const LogRecord& record) const override;

private:
    struct Core;

    std::shared_ptr<Core> core_;
};

}  // namespace ovra::log
