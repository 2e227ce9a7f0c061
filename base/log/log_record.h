// One log record, built by the caller and moved into the process-wide logger.
//
//   auto r = ovra::log::LogRecord::Create(ovra::logging::Minimal, L"disk is full");
//   r.SetMessageType(ovra::log::Error);
//   ovra::log::Submit(std::move(r));
//
// A record made after the logger has shut down is empty; submitting an empty record does
// nothing. Nothing here throws to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/log/log_level.h"
#include "base/text/string_view.h"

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
