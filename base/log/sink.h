// Log destinations: the sink interface every destination implements, the message-type
// filter base, and the sink that forwards to another.
//
//   class MySink : public ovra::log::FilteredSink {
//   public:
//       MySink() { messageTypeMask = 4; }   // ERROR records only
//       void Send(const ovra::log::LogRecord& r) override { /* write r */ }
//       void Send(ovra::log::LogRecord&& r) override { Send(r); }
//   };
//
// A sink must accept concurrent Send calls; the pipeline that calls it swallows whatever
// it throws.
#pragma once

#include <cstdint>
#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra::log {

class LogRecord;

class Sink {
public:
    virtual ~Sink() = default;
    // Delivers a record that the caller keeps.
    virtual void Send(const LogRecord& record) = 0;
    // Delivers a record that the sink may take over (move from).
    virtual void Send(LogRecord&& record) = 0;
    // Pushes buffered output to its destination; the base does nothing.
    virtual void Flush() {}
    // Whether the sink wants the record; the base wants every record. Never throws.
    virtual bool Check(const LogRecord& record) const;
};

// Bit n of the mask accepts records of message type n: 4 takes ERROR only, 7 INFO, WARNING
// and ERROR, -1 every type.
struct MessageTypeFilter {
    int64_t messageTypeMask = -1;
};

// A sink that selects records by message type.
class FilteredSink : public Sink, public MessageTypeFilter {
public:
    bool Check(const LogRecord& record) const override;
};

// Forwards both kinds of Send to an inner sink it owns, and its Flush and Check too.
class NestedSink : public Sink {
public:
    explicit NestedSink(std::unique_ptr<Sink> inner) : inner_(std::move(inner)) {}

    void Send(const LogRecord& record) override;
    void Send(LogRecord&& record) override;
    void Flush() override;
    bool Check(const LogRecord& record) const override;

private:
    std::unique_ptr<Sink> inner_;
};

}  // namespace ovra::log
