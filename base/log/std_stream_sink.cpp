/*
 * Turns log records into UTF-8 lines on a standard C stream and decides from the environment
 * whether such a sink replaces the usual target. Send has EncodeTextLine build the complete line
 * in a local buffer before it touches the stream. An empty formatter falls back to one
 * process-wide function pointer, which is shared without a lock.
 */
#include "base/log/std_stream_sink.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/log/log_record.h"
#include "base/log/text_line_format.h"
#include "base/process/process.h"
#include "base/text/char_class.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/stack_string.h"

namespace ovra::log {

namespace {

LogFormatterFunction g_defaultFormatter = &FormatLogRecordText;

}  // namespace

LogFormatterFunction GetDefaultFormatter() { return g_defaultFormatter; }

// The pointer must not be null, since EncodeTextLine calls it unchecked.
void SetDefaultFormatter(LogFormatterFunction formatter) { g_defaultFormatter = formatter; }

StdStreamSink::StdStreamSink(Stream stream) : stream_(stream) {
    // A cast can put any int32_t into the enum, and Send would treat every value but StdOut as
    // stderr.
    if (stream != StdOut && stream != StdErr)
        throw Exception(L"Неподдерживаемый тип стандартного потока!");
}

void StdStreamSink::SetFormatter(LogFormatter formatter) { formatter_ = std::move(formatter); }

void StdStreamSink::Send(LogRecord&& record) { Send(static_cast<const LogRecord&>(record)); }

void StdStreamSink::Send(const LogRecord& record) {
    TextLineBytes bytes;
    EncodeTextLine(formatter_, record, bytes);
    FILE* stream = stream_ == StdOut ? stdout : stderr;
    // One call per line, because stdio locks the stream per call and concurrent senders could
    // otherwise mix their pieces.
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

uint64_t EncodeTextLine(const LogFormatter& formatter, const LogRecord& record,
                        TextLineBytes& bytes) {
    if (!formatter && GetDefaultFormatter() == &FormatLogRecordText) {
        // The default line goes straight into bytes; a failure leaves none of it behind.
        const uint64_t origin = bytes.size();
        try {
            StlContainerAllocator<TextLineBytes> out(bytes);
            // The line is written straight into the inline buffer; the commit trims it.
            bytes.uninitialized_resize(std::max<uint64_t>(bytes.capacity(), origin + 1));
            // Earlier content stays in front: with 10 bytes present and a size of 1024, writing
            // starts at byte 10 with 1014 free.
            out.buffer = bytes.data() + origin;
            out.capacity = bytes.size() - origin;
            return EncodeLogRecordText(out, record);
        } catch (...) {
            // Unwinding has already destroyed out, so this resize has the last word on the size.
            bytes.resize(origin);
            throw;
        }
    }
    // The formatter fills a separate wide line, so if it throws, bytes has not been touched.
    StackString<kTextLineBuffer> line;
    {
        StlContainerAllocator<StackString<kTextLineBuffer>> out(line);
        // The formatter writes straight into the inline buffer; the commit trims it.
        line.uninitialized_resize(kTextLineBuffer);
        out.buffer = line.data();
        out.capacity = kTextLineBuffer;
        ovra::detail::AllocatorRef hold(out);
        if (formatter) {
            formatter(out, record);
        } else {
            GetDefaultFormatter()(out, record);
        }
        *ovra::detail::AppendUninitialized(out, 1) = L'\n';
    }
    StlContainerAllocator<TextLineBytes> out(bytes);
    EncodeString<Encoding::UTF8>(out, line.data(), line.size(),
                                 ovra::detail::BaseReplacePolicy<char>('?'));
    // Counts wide characters, not bytes: "Да" gives 3 with its line end, though 5 bytes are
    // appended.
    return line.size();
}

Redirection::Redirection() {
    std::wstring target;
    try {
        target = Process::GetEnvVar(L"OVRA_LOG_REDIRECT_TARGET");
    } catch (const std::exception&) {
        // A value that is no text cannot name "stdout": logging keeps its default target.
        return;
    }
    to_lower(target.data(), static_cast<unsigned long>(target.size()));
    // The whole value must match: "STDOUT" does, "stdout " with a trailing space does not.
    if (target == L"stdout") target_ = StdStreamSink::StdOut;
}

Redirection& Redirection::Instance() {
    // Never deleted, so code running during static destruction can still use it.
    static Redirection* const instance = new Redirection();
    return *instance;
}

std::unique_ptr<StdStreamSink> Redirection::CreateSink(LogFormatter formatter) const {
    if (!target_) return nullptr;
    auto sink = std::make_unique<StdStreamSink>(*target_);
    sink->SetFormatter(std::move(formatter));
    return sink;
}

}  // namespace ovra::log
