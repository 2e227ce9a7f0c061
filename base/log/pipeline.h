// A pipeline: an ordered list of sinks that one record fans out to, and the sink that nests
// a shared pipeline inside another.
//
//   #include "base/log/file_sink.h"
//   #include "base/log/log_record.h"
//   #include "base/log/std_stream_sink.h"
//   ovra::log::Pipeline p(
//       std::make_unique<ovra::log::StdStreamSink>(ovra::log::StdStreamSink::StdErr));
//   p.PushBack(std::make_unique<ovra::log::FileSink>(L"logs", L"events", L"log", true, 0));
//   auto record = ovra::log::LogRecord::Create(ovra::logging::Standard, L"started");
//   p.Send(std::move(record));   // each sink that wants it gets it; the last one by move
//
// Send and Flush may run on many threads at once; changing the sink list needs exclusive
// access. Nothing a sink throws reaches the caller.
#pragma once

#include <deque>
#include <memory>

#include "base/log/sink.h"

namespace ovra::log {

class Pipeline : public Sink {
public:
    Pipeline() = default;
    // Holds the given sinks in argument order; empty pointers are skipped.
    explicit Pipeline(std::unique_ptr<Sink> sink);
    Pipeline(std::unique_ptr<Sink> first, std::unique_ptr<Sink> second);
    // Takes the other's sinks; the other is left empty.
    Pipeline(Pipeline&& other);
    // Flushes and destroys this pipeline's own sinks first, then takes the other's.
    Pipeline& operator=(Pipeline&& other) noexcept;
    // Flushes every sink, then destroys them.
    ~Pipeline() override;

    // An empty pointer is ignored.
    void PushBack(std::unique_ptr<Sink> sink);
    void PushFront(std::unique_ptr<Sink> sink);
    // Flushes every sink in order (swallowing exceptions), then destroys them front to back.
    void Clear() noexcept;

    // Asks every sink's Check; the accepting ones get the record by const reference, the
    // last of them by move. An empty record is ignored.
    void Send(LogRecord&& record) override;
    // Delivers a clone of the record; a record that cannot be cloned is dropped.
    void Send(const LogRecord& record) override;
    void Flush() override;

    std::size_t Size() const { return sinks_.size(); }
    bool Empty() const { return sinks_.empty(); }

private:
    std::deque<std::unique_ptr<Sink>> sinks_;
};

// Nests a shared pipeline in another one, filtered by message type.
class PipelineSink : public FilteredSink {
public:
    // Holds no pipeline: a placeholder to be assigned to; sending to it does nothing.
    PipelineSink() = default;
    explicit PipelineSink(Pipeline&& pipeline);
    explicit PipelineSink(std::shared_ptr<Pipeline> pipeline);
    // The new sink accepts every type; the source's mask is not taken over.
    PipelineSink(PipelineSink&& other) noexcept;
    // Keeps this sink's own mask.
    PipelineSink& operator=(PipelineSink&& other) noexcept;

    void Send(const LogRecord& record) override;
    void Send(LogRecord&& record) override;
    void Flush() override;

    const std::shared_ptr<Pipeline>& GetPipeline() const { return pipeline_; }

private:
    std::shared_ptr<Pipeline> pipeline_;
};

}  // namespace ovra::log
