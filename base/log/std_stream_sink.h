// The standard-stream sink, the process-wide default text formatter, and the switch that
// redirects the default pipeline to standard output.
//
//   #include "base/log/pipeline.h"
//   ovra::log::Pipeline pipeline;
//   auto sink = std::make_unique<ovra::log::StdStreamSink>(ovra::log::StdStreamSink::StdErr);
//   sink->messageTypeMask = 7;             // INFO, WARNING and ERROR
//   pipeline.PushBack(std::move(sink));    // one UTF-8 line per record on stderr
//
//   // OVRA_LOG_REDIRECT_TARGET=stdout (any letter case) in the environment:
//   auto out = ovra::log::Redirection::Instance().CreateSink({});   // a stdout sink
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/log/sink.h"
#include "base/text/allocator.h"
#include "base/text/stack_string.h"

namespace ovra::log {

// Appends the text of one record, without a line end, to the output buffer.
using LogFormatter = std::function<void(const Allocator<wchar_t>&, const LogRecord&)>;
using LogFormatterFunction = void (*)(const Allocator<wchar_t>&, const LogRecord&);

// The formatter of sinks that have none of their own; read anew for every record.
// Initially FormatLogRecordText. Setting it is not synchronised: do it before logging.
LogFormatterFunction GetDefaultFormatter();
void SetDefaultFormatter(LogFormatterFunction formatter);

// A text line's characters held inline; longer lines move to the heap.
constexpr std::size_t kTextLineBuffer = 1024;
// The UTF-8 bytes of one text line.
using TextLineBytes = BinaryStackString<kTextLineBuffer>;

// Formats the record with `formatter` (the default formatter when it is empty), ends the line
// and appends its UTF-8 form ("?" for what cannot be encoded) to `bytes`. Returns the
// line's characters, its line end included. A formatter that throws adds nothing.
uint64_t EncodeTextLine(const LogFormatter& formatter, const LogRecord& record,
                        TextLineBytes& bytes);

// Writes each record as one UTF-8 line ("?" for what cannot be encoded) with a single
// write to the C stream, then flushes the stream.
class StdStreamSink : public FilteredSink {
public:
    enum Stream : int32_t { StdOut = 0, StdErr = 1 };

    // Accepts every message type, uses the default formatter. A stream other than StdOut
    // or StdErr throws ovra::Exception "Неподдерживаемый тип стандартного потока!".
    explicit StdStreamSink(Stream stream);

    // An empty function makes the sink use the default formatter.
    void SetFormatter(LogFormatter formatter);

    void Send(const LogRecord& record) override;
    void Send(LogRecord&& record) override;

    Stream GetStream() const { return stream_; }

private:
    Stream stream_;
    LogFormatter formatter_;
};

// Where "OVRA_LOG_REDIRECT_TARGET" sends the default pipeline's lines: "stdout" in any
// letter case selects standard output; any other value (or none) selects nothing.
class Redirection {
public:
    // Reads the environment variable now.
    Redirection();

    // The process-wide object: the variable is read once, on the first call.
    static Redirection& Instance();

    std::optional<StdStreamSink::Stream> Target() const { return target_; }
    // A standard-output sink (every type, the given formatter) when a target is set, else
    // null.
    std::unique_ptr<StdStreamSink> CreateSink(LogFormatter formatter) const;

private:
    std::optional<StdStreamSink::Stream> target_;
};

}  // namespace ovra::log
