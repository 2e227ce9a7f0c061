// One log record: a small move-only handle owning one pooled body with the entry's level,
// time, texts, contexts and flags. Build it, fill what you need, and hand it to the
// process-wide logger with ovra::log::Submit.
//
//   #include <utility>
//   void ReportCopied(int n, int total) {
//       auto r = ovra::log::LogRecord::Format(ovra::logging::Standard, L"copied %1% of %2%",
//                                             n, total);
//       r.SetMessageType(ovra::log::Info);
//       ovra::log::Submit(std::move(r));
//       if (ovra::log::LogRecord::CheckLevel(ovra::logging::Debug)) { /* build costly text */ }
//   }
//   int main() { ReportCopied(3, 10); }  // "copied 3 of 10" in the day's events log file
//
// The events log file lies in the application-data folder's "logs" (log_file_location.h).
// The configured level ("Ядро.Логирование.Уровень") is 2, Standard, unless set: a record of
// a higher level, such as Extended, does not pass the check.
// A record whose level does not pass the check, whose formatting fails, or that is made
// after logging was shut down is empty: it tests false, every setter ignores it and Submit
// drops it. Nothing here throws to the caller, except Clone and CreateEmpty on allocation
// failure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "base/log/immutable_ptr.h"
#include "base/log/log_level.h"
#include "base/log/log_timestamp.h"
#include "base/log/pack_allocator.h"
#include "base/text/format.h"
#include "base/text/string_view.h"

namespace ovra::log {

struct GlobalContext;
struct ThreadContext;

namespace detail {

// The body of a record; one pack block.
struct LogRecordData {
    ImmutablePtr<GlobalContext> globalContext;
    ImmutablePtr<ThreadContext> threadContext;
    LogString message;
    LogString userMessage;
    LogTimestamp timestamp;
    uint64_t memoryUsage = 0;
    std::optional<LogDuration> execPeriod;
    std::optional<int16_t> responseStatus;
    int32_t messageType = 0;
    int32_t logRecordType = 0;
    logging::LogLevel level = logging::Off;
    bool taskFinished = false;
    bool fatalError = false;
    bool externalAccessError = false;
    bool bypassTimeLimit = false;
    // Characters of room for the message in this body's block behind it, the terminating
    // zero included; the message's first storage takes it (then 0).
    uint32_t messageRoom = 0;
};

// Destroys the fields and returns the block to its pack.
struct LogRecordDataDeleter {
    void operator()(LogRecordData* data) const noexcept;
};

// A body with every field zero or empty and no contexts; with room in its block for a
// message of `messageChars` characters when the two fit a pack block together.
std::unique_ptr<LogRecordData, LogRecordDataDeleter> NewLogRecordData(uint64_t messageChars = 0);

// The room an argument of Format or Concatenate is expected to take: its length for a
// text, 8 for anything else.
template <class V>
uint64_t EstimateLength(const V& value) {
    if constexpr (std::is_array_v<V> &&
                  std::is_same_v<std::remove_cv_t<std::remove_extent_t<V>>, wchar_t>) {
        return std::extent_v<V> > 0 ? std::extent_v<V> - 1 : 0;
    } else {
        return ovra::detail::FormatSizeEstimate(value);
    }
}

}  // namespace detail

class LogRecord {
public:
    using DataPtr = std::unique_ptr<detail::LogRecordData, detail::LogRecordDataDeleter>;

    // An empty record.
    LogRecord() noexcept = default;
    // A record with a body when the level passes the check on this thread now; otherwise
    // (and after shutdown) empty. The time stays not-a-date-time until SetTimestamp.
    explicit LogRecord(logging::LogLevel level) noexcept;
    explicit LogRecord(DataPtr data) noexcept : data_(std::move(data)) {}
    LogRecord(LogRecord&&) noexcept = default;
    LogRecord& operator=(LogRecord&&) noexcept = default;
    ~LogRecord();

    // Create, stamp with the current time (or the given timestamp) and set the message.
    static LogRecord Create(logging::LogLevel level, const StringView& message) noexcept;
    static LogRecord Create(logging::LogLevel level, const LogTimestamp& timestamp,
                            const StringView& message) noexcept;

    // Create, stamp, and set the message to the positional formatting of `format` ("%1%",
    // "%2%", ...). A formatting error gives an empty record.
    template <class... Args>
    static LogRecord Format(logging::LogLevel level, const StringView& format,
                            const Args&... args) noexcept {
        const uint64_t estimate =
            format.size() + (uint64_t{0} + ... + detail::EstimateLength(args));
        LogRecord record(level, estimate);
        if (!record.data_) return record;
        record.Stamp();
        ovra::detail::FormatArguments<wchar_t, Args...> packed(args...);
        record.FormatImpl(estimate, format, packed.pointers, packed.kCount, packed.cache);
        return record;
    }

    // Create, stamp, and set the message to the arguments' texts, one after the other.
    template <class... Args>
    static LogRecord Concatenate(logging::LogLevel level, const Args&... args) noexcept {
        const uint64_t estimate = (uint64_t{0} + ... + detail::EstimateLength(args));
        LogRecord record(level, estimate);
        if (!record.data_) return record;
        record.Stamp();
        ovra::detail::FormatArguments<wchar_t, Args...> packed(args...);
        record.ConcatenateImpl(estimate, packed.pointers, packed.kCount);
        return record;
    }

    // The non-template cores: format into the message, which is reserved to `estimate`
    // characters first. On any error the record becomes empty.
    void FormatImpl(unsigned long estimate, const StringView& format,
                    const ovra::detail::LazyToStringable<wchar_t>* const* args, unsigned long count,
                    ovra::detail::ToStringCachePosition* cache) noexcept;
    void ConcatenateImpl(unsigned long estimate,
                         const ovra::detail::LazyToStringable<wchar_t>* const* args,
                         unsigned long count) noexcept;

    // A body with every field zero or empty (no contexts, level 0), made without the level
    // check and also after shutdown: for rebuilding records from stored data.
    static LogRecord CreateEmpty();
    // A deep copy: new body, shared contexts, copied texts. Empty for an empty record.
    LogRecord Clone() const;
    // Whether a record of this level would be created on the calling thread now.
    static bool CheckLevel(logging::LogLevel level) noexcept;

    bool IsEmpty() const noexcept { return !data_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

    // Getters of an empty record give empty, zero, false or absent values, the current
    // time, and empty contexts.
    StringView Message() const noexcept;
    StringView UserMessage() const noexcept;
    LogTimestamp Timestamp() const noexcept;
    unsigned long MemoryUsage() const noexcept;
    std::optional<LogDuration> ExecPeriod() const noexcept;
    std::optional<short> ResponseStatus() const noexcept;
    int MessageType() const noexcept;
    int LogRecordType() const noexcept;
    logging::LogLevel GetLogLevel() const noexcept;
    bool IsTaskFinished() const noexcept;
    bool IsFatalError() const noexcept;
    bool IsExternalAccessError() const noexcept;
    bool IsBypassTimeLimit() const noexcept;
    const ImmutablePtr<GlobalContext>& GetGlobalContext() const noexcept;
    const ImmutablePtr<ThreadContext>& GetThreadContext() const noexcept;

    // Setters do nothing on an empty record. The flags can only be set.
    void SetMessage(const StringView& message) noexcept;
    // Cuts a longer message to n characters; for n of 5 or more the last four become " ...".
    void TruncateMessage(unsigned long n) noexcept;
    void SetUserMessage(const StringView& message) noexcept;
    void SetTimestamp(const LogTimestamp& timestamp) noexcept;
    void SetMemoryUsage(unsigned long bytes) noexcept;
    void SetExecPeriod(const LogDuration& period) noexcept;
    // The period from `start` to the record's own timestamp (stamp the record first).
    void SetExecPeriodFromStart(const LogTimestamp& start) noexcept;
    void SetResponseStatus(short status) noexcept;
    void SetMessageType(int type) noexcept;
    void SetLogRecordType(int type) noexcept;
    void SetLogLevel(logging::LogLevel level) noexcept;
    void SetTaskFinished() noexcept;
    void SetFatalError() noexcept;
    void SetExternalAccessError() noexcept;
    void SetBypassTimeLimit() noexcept;
    void SetGlobalContext(ImmutablePtr<GlobalContext> context) noexcept;
    void SetThreadContext(ImmutablePtr<ThreadContext> context) noexcept;

    // The body, for sinks and encoders that read or take it whole.
    const detail::LogRecordData* Data() const noexcept { return data_.get(); }
    DataPtr Release() noexcept { return std::move(data_); }

private:
    // As LogRecord(level), with room in the body's block for a message of `messageChars`
    // characters.
    LogRecord(logging::LogLevel level, uint64_t messageChars) noexcept;

    void Stamp() noexcept;

    DataPtr data_;
};

// Hands the record to the process-wide logger; an empty record is ignored (the logger is
// then not even created). Never throws.
void Submit(LogRecord&& record) noexcept;

}  // namespace ovra::log

namespace ovra {

// Start and finish notes of an operation (record types 36 and 37), level 3 unless given.
// The text is the whole message. A finish note with milliseconds carries them as its
// execution period.
void LogStartMsg(const std::wstring& text);
void LogStartMsg(logging::LogLevel level, const std::wstring& text);
void LogFinishMsg(const std::wstring& text, std::optional<int> milliseconds = std::nullopt);
void LogFinishMsg(logging::LogLevel level, const std::wstring& text,
                  std::optional<int> milliseconds = std::nullopt);

}  // namespace ovra
