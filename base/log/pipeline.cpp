/*
 * Hands one log record to an ordered, owned list of sinks, and wraps a shared pipeline so that it
 * can itself be a sink. A moved record is put to the sinks' Check before any delivery to several
 * sinks starts, because the last accepting one, which takes the body over, must be known first. A
 * const record is cloned and then follows the same path. No lock is taken, so a change to the list
 * must not overlap a Send or Flush.
 */
#include "base/log/pipeline.h"

#include <vector>

#include "base/log/log_record.h"

namespace ovra::log {

Pipeline::Pipeline(std::unique_ptr<Sink> sink) { PushBack(std::move(sink)); }

Pipeline::Pipeline(std::unique_ptr<Sink> first, std::unique_ptr<Sink> second) {
    PushBack(std::move(first));
    PushBack(std::move(second));
}

Pipeline::Pipeline(Pipeline&& other) { sinks_.swap(other.sinks_); }

Pipeline& Pipeline::operator=(Pipeline&& other) noexcept {
    if (this == &other) return *this;
    // Clear must come before the swap, or the old sinks would end up in the source and live on
    // there.
    Clear();
    sinks_.swap(other.sinks_);
    return *this;
}

Pipeline::~Pipeline() { Clear(); }

void Pipeline::PushBack(std::unique_ptr<Sink> sink) {
    if (sink) sinks_.push_back(std::move(sink));
}

void Pipeline::PushFront(std::unique_ptr<Sink> sink) {
    if (sink) sinks_.push_front(std::move(sink));
}

void Pipeline::Clear() noexcept {
    Flush();
    while (!sinks_.empty()) sinks_.pop_front();
}

void Pipeline::Send(LogRecord&& record) {
    if (sinks_.empty() || record.IsEmpty()) return;
    if (sinks_.size() == 1) {
        // The usual pipeline of one sink needs no list of the accepting ones.
        Sink& sink = *sinks_.front();
        if (!sink.Check(record)) return;
        try {
            sink.Send(std::move(record));
        } catch (...) {
        }
        return;
    }

    // Up to 10 sinks are selected without allocating.
    constexpr std::size_t kOnStack = 10;
    Sink* onStack[kOnStack];
    std::vector<Sink*> onHeap;
    Sink** selected = onStack;
    if (sinks_.size() > kOnStack) {
        onHeap.resize(sinks_.size());
        selected = onHeap.data();
    }
    std::size_t count = 0;
    for (const auto& sink : sinks_) {
        if (sink->Check(record)) selected[count++] = sink.get();
    }
    // Also guards the unsigned count - 1 below, which would wrap on zero.
    if (count == 0) return;

    // With three accepting sinks this serves indexes 0 and 1; index 2 follows below by move.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        try {
            selected[i]->Send(static_cast<const LogRecord&>(record));
        } catch (...) {
            // A failing sink must not keep the record from the others.
        }
    }
    try {
        selected[count - 1]->Send(std::move(record));
    } catch (...) {
    }
}

void Pipeline::Send(const LogRecord& record) {
    if (sinks_.empty() || record.IsEmpty()) return;
    LogRecord clone;
    try {
        clone = record.Clone();
    } catch (...) {
        return;
    }
    // The move selects the other overload; passing the clone as an lvalue would call this function
    // again without end.
    Send(std::move(clone));
}

void Pipeline::Flush() {
    for (const auto& sink : sinks_) {
        try {
            sink->Flush();
        } catch (...) {
        }
    }
}

PipelineSink::PipelineSink(Pipeline&& pipeline)
    : pipeline_(std::make_shared<Pipeline>(std::move(pipeline))) {}

PipelineSink::PipelineSink(std::shared_ptr<Pipeline> pipeline) : pipeline_(std::move(pipeline)) {}

PipelineSink::PipelineSink(PipelineSink&& other) noexcept : pipeline_(std::move(other.pipeline_)) {}

PipelineSink& PipelineSink::operator=(PipelineSink&& other) noexcept {
    // If this sink was the last owner of its old pipeline, that pipeline flushes and destroys its
    // sinks here.
    pipeline_ = std::move(other.pipeline_);
    return *this;
}

void PipelineSink::Send(const LogRecord& record) {
    if (!pipeline_) return;
    pipeline_->Send(record);
}

void PipelineSink::Send(LogRecord&& record) {
    if (pipeline_) pipeline_->Send(std::move(record));
}

void PipelineSink::Flush() {
    if (pipeline_) pipeline_->Flush();
}

}  // namespace ovra::log
