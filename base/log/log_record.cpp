#include "base/log/log_record.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "base/text/utf8.h"

namespace ovra::log {

namespace {

// Until the configured logger exists, records go to the standard error stream at the
// default level.
constexpr logging::LogLevel kDefaultLevel = logging::Standard;

const char* TypeName(int type) {
    switch (type) {
        case Info:
            return "INFO";
        case Warning:
            return "WARNING";
        case Error:
            return "ERROR";
        case Client:
            return "CLIENT";
        case Invoke:
            return "INVOKE";
        case Console:
            return "CONSOLE";
    }
    return "OTHER";
}

}  // namespace

LogRecord::~LogRecord() = default;

LogRecord LogRecord::Create(logging::LogLevel level, const StringView& message) noexcept {
    LogRecord record;
    try {
        auto data = std::make_unique<Data>();
        data->level = level;
        data->message.assign(message.data(), message.size());
        data->timestampMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        record.data_ = std::move(data);
    } catch (...) {
        // Logging never makes its caller fail: the record stays empty.
    }
    return record;
}

bool LogRecord::CheckLevel(logging::LogLevel level) noexcept {
    return level != logging::Off && level <= kDefaultLevel;
}

void LogRecord::SetMessageType(int type) noexcept {
    if (data_) data_->messageType = type;
}

void LogRecord::SetUserMessage(const StringView& user_message) noexcept {
    if (!data_) return;
    try {
        data_->userMessage.assign(user_message.data(), user_message.size());
    } catch (...) {
    }
}

void LogRecord::SetFatalError() noexcept {
    if (data_) data_->fatal = true;
}

void Submit(LogRecord&& record) noexcept {
    auto data = record.Release();
    if (!data || !LogRecord::CheckLevel(data->level)) return;
    try {
        static std::mutex mutex;
        const std::string text =
            ovra::detail::EncodeUtf8Replacing(data->message.data(), data->message.size(), '?');
        std::lock_guard lock(mutex);
        std::fprintf(stderr, "%s\t%s\n", TypeName(data->messageType), text.c_str());
    } catch (...) {
    }
}

}  // namespace ovra::log
