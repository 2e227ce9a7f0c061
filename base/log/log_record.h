// One log record, built by the caller and moved into the process-wide logger.
//
//   auto r = ovra::log::LogRecord::Create(ovra::logging::Minimal, L"disk is full");
//   r.SetMessageType(ovra::log::Error);
//   ovra::log::Submit(std::move(r));
//
//   auto f = ovra::log::LogRecord::Format(ovra::logging::Standard, L"copied %1% of %2%", n, total);
//   auto c = ovra::log::LogRecord::Concatenate(ovra::logging::Standard, L"copied ", n);
//
// A record made after the logger has shut down is empty; submitting an empty record does
// nothing. Nothing here throws to the caller, except the formatter's errors on a malformed
// pattern given to Format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/log/log_level.h"
#include "base/text/format.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra::log {

class LogRecord {
public:
    struct Data {
        logging::LogLevel level = logging::Off;
        std::wstring message;
        int64_t timestampMicros = 0;  // wall clock, microseconds since 1970-01-01 UTC
        int messageType = Info;
        std::wstring userMessage;
        bool fatal = false;
    };

    LogRecord() = default;
    LogRecord(LogRecord&&) noexcept = default;
    LogRecord& operator=(LogRecord&&) noexcept = default;
    ~LogRecord();

    // A record of that level and text stamped with the current time; empty after shut-down.
    static LogRecord Create(logging::LogLevel level, const StringView& message) noexcept;
    // A record whose message is `format` with "%1%", "%2%", ... replaced by the arguments'
    // texts (ovra::Format's syntax); empty after shut-down. Throws the formatter's
    // ovra::Exception on a malformed pattern, and an argument's own rendering errors.
    template <class... Args>
    static LogRecord Format(logging::LogLevel level, const StringView& format,
                            const Args&... args) {
        LogRecord record = Create(level, StringView());
        if (record.data_) ovra::AppendFormat(record.data_->message, format, args...);
        return record;
    }
    // A record whose message is the arguments' texts one after the other; empty after
    // shut-down.
    template <class... Args>
    static LogRecord Concatenate(logging::LogLevel level, const Args&... args) {
        LogRecord record = Create(level, StringView());
        if (record.data_) {
            std::wstring& message = record.data_->message;
            uint64_t estimate = 0;
            ((estimate += ovra::detail::FormatSizeEstimate(args)), ...);
            message.reserve(estimate);
            (ovra::AppendTo(message, args), ...);
        }
        return record;
    }
    // Whether a record of that level passes the calling thread's level filter.
    static bool CheckLevel(logging::LogLevel level) noexcept;

    void SetMessageType(int type) noexcept;
    void SetUserMessage(const StringView& user_message) noexcept;
    void SetFatalError() noexcept;

    bool IsEmpty() const { return !data_; }
    const Data* data() const { return data_.get(); }
    std::unique_ptr<Data> Release() { return std::move(data_); }

private:
    std::unique_ptr<Data> data_;
};

// Hands the record to the process-wide logger; empty records are ignored. Never throws.
void Submit(LogRecord&& record) noexcept;

}  // namespace ovra::log
