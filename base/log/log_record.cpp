#include "base/log/log_record.h"

#include <time.h>

#include <atomic>
#include <new>
#include <optional>
#include <utility>

#include "base/datetime/utc_offset.h"
#include "base/log/log_context.h"
#include "base/log/log_level.h"
#include "base/log/log_level_checker.h"
#include "base/log/logger.h"
#include "base/process/fork_handler.h"
#include "base/process/process.h"

namespace ovra {
namespace log {

namespace detail {

void LogRecordDataDeleter::operator()(LogRecordData* data) const noexcept {
    data->~LogRecordData();
    StaticPackAllocator::Recycle(data);
}

std::unique_ptr<LogRecordData, LogRecordDataDeleter> NewLogRecordData(uint64_t messageChars) {
    // A string's storage holds its capacity and the terminating zero.
    const uint64_t room = messageChars + 1;
    void* block = nullptr;
    if (messageChars != 0 && room <= StaticPackAllocator::kHeapBlockSize) {
        block =
            StaticPackAllocator::AllocateWithRoom(sizeof(LogRecordData), room * sizeof(wchar_t));
    }
    const uint32_t messageRoom = block ? static_cast<uint32_t>(room) : 0;
    if (!block) block = StaticPackAllocator::Allocate(sizeof(LogRecordData));
    LogRecordData* data;
    try {
        // Default-initialised: every field has its own initialiser, and the zero fill that
        // value-initialisation adds first is a string instruction slow to start, on every
        // record.
        data = new (block) LogRecordData;
    } catch (...) {
        StaticPackAllocator::Recycle(block);
        throw;
    }
    data->messageRoom = messageRoom;
    data->timestamp.utcOffset = UTCOffsetInMinutes();
    return std::unique_ptr<LogRecordData, LogRecordDataDeleter>(data);
}

}  // namespace detail

namespace {

// Whether a level check, and a record, have been made whole in this process. Until then each
// level check, and each record that passes it, is a one-time start that forks of other threads
// wait for: the first makes, on first use, what every check takes (the level's first reading,
// the thread's log context) and what every record takes (the allocator, the memory reader),
// and a fork child that found any of it half made would wait for good for the thread making it
// when it logs. A record the level filters out makes only the first: it costs no start once
// one check is whole, before any record passes and at level 0 for good.
std::atomic<bool> g_checkStateMade{false};
std::atomic<bool> g_recordStateMade{false};

// Brackets a level check: a one-time start, with the level's first reading inside it, until
// one check has been made whole (Done).
class CheckStart {
public:
    CheckStart() : made_(g_checkStateMade.load(std::memory_order_acquire)) {
        if (made_) return;
        start_.emplace();
        logging::Logger::Level();
    }
    void Done() {
        if (!made_) g_checkStateMade.store(true, std::memory_order_release);
    }
    // Whether this check is a one-time start.
    bool IsStart() const { return start_.has_value(); }

private:
    bool made_;
    std::optional<ovra::detail::OneTimeStart> start_;
};

const ImmutablePtr<GlobalContext> kNoGlobalContext;
const ImmutablePtr<ThreadContext> kNoThreadContext;

// Replaces the last four characters of a cut text by " ..." when at least five remain.
void MarkCut(detail::LogString& text) {
    if (text.size() >= 5) text.replace(text.size() - 4, 4, L" ...");
}

// The memory figure of a record. Reading it costs a system call, which would dominate the
// cost of a record, so it is read once per tick of the coarse monotonic clock (a few
// milliseconds) and shared by the records made within that tick.
uint64_t CurrentMemoryUsage() {
    static std::atomic<int64_t> readAt{-1};
    static std::atomic<uint64_t> figure{0};
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return Process::MemoryUsage();
    const int64_t tick = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    // Read before it is exchanged: every logging thread shares the line that holds it.
    if ((readAt.load(std::memory_order_relaxed) != tick &&
         readAt.exchange(tick, std::memory_order_relaxed) != tick) ||
        figure.load(std::memory_order_relaxed) == 0) {
        figure.store(Process::MemoryUsage(), std::memory_order_relaxed);
    }
    return figure.load(std::memory_order_relaxed);
}

// Sizes the message once to the estimate, so that formatting writes straight into it; the
// commit at the end trims it to the real length. The first storage of the message is the
// room of the body's block, when it has room enough.
void PresetMessageBuffer(detail::LogStringAllocator& out, detail::LogRecordData& data,
                         unsigned long estimate) {
    using detail::StaticPackAllocator;
    detail::LogString& message = data.message;
    if (const uint64_t room = std::exchange(data.messageRoom, 0)) {
        void* storage = StaticPackAllocator::RoomOf(&data, sizeof(detail::LogRecordData));
        StaticPackAllocator::LendRoom(storage, room * sizeof(wchar_t));
        try {
            message.assign(estimate, L'\0');
        } catch (...) {
            StaticPackAllocator::WithdrawRoom();
            throw;
        }
        if (message.data() != storage) StaticPackAllocator::WithdrawRoom();
    } else {
        message.assign(estimate, L'\0');
    }
    out.buffer = message.data();
    out.capacity = estimate;
}

}  // namespace

LogRecord::LogRecord(logging::LogLevel level) noexcept : LogRecord(level, 0) {}

LogRecord::LogRecord(logging::LogLevel level, uint64_t messageChars) noexcept {
    if (IsShutdown()) return;
    try {
        CheckStart check;
        ImmutablePtr<GlobalContext> global;
        ImmutablePtr<ThreadContext> thread;
        detail::GetOrCreateContexts(global, thread);
        const bool passed = detail::CurrentLogLevelChecker().Check(level, thread);
        check.Done();
        if (!passed) return;
        std::optional<ovra::detail::OneTimeStart> start;
        const bool made = g_recordStateMade.load(std::memory_order_acquire);
        if (!made && !check.IsStart()) start.emplace();
        auto data = detail::NewLogRecordData(messageChars);
        data->globalContext = std::move(global);
        data->threadContext = std::move(thread);
        data->memoryUsage = CurrentMemoryUsage();
        data->level = level;
        data_ = std::move(data);
        if (!made) g_recordStateMade.store(true, std::memory_order_release);
    } catch (...) {
        // Logging never makes its caller fail: the record stays empty.
        data_.reset();
    }
}

LogRecord::~LogRecord() = default;

LogRecord LogRecord::Create(logging::LogLevel level, const StringView& message) noexcept {
    LogRecord record(level);
    record.Stamp();
    record.SetMessage(message);
    return record;
}

LogRecord LogRecord::Create(logging::LogLevel level, const LogTimestamp& timestamp,
                            const StringView& message) noexcept {
    LogRecord record(level);
    record.SetTimestamp(timestamp);
    record.SetMessage(message);
    return record;
}

void LogRecord::Stamp() noexcept {
    if (data_) data_->timestamp = LogTimestamp::Now();
}

void LogRecord::FormatImpl(unsigned long estimate, const StringView& format,
                           const ovra::detail::LazyToStringable<wchar_t>* const* args,
                           unsigned long count,
                           ovra::detail::ToStringCachePosition* cache) noexcept {
    if (!data_) return;
    try {
        detail::LogStringAllocator out(data_->message);
        PresetMessageBuffer(out, *data_, estimate);
        ovra::detail::FormatImpl<wchar_t>(out, format, args, count, cache);
    } catch (...) {
        data_.reset();
    }
}

void LogRecord::ConcatenateImpl(unsigned long estimate,
                                const ovra::detail::LazyToStringable<wchar_t>* const* args,
                                unsigned long count) noexcept {
    if (!data_) return;
    try {
        detail::LogStringAllocator out(data_->message);
        PresetMessageBuffer(out, *data_, estimate);
        ovra::detail::AllocatorRef hold(out);
        for (unsigned long i = 0; i < count; ++i) args[i]->ToString(out);
    } catch (...) {
        data_.reset();
    }
}

LogRecord LogRecord::CreateEmpty() { return LogRecord(detail::NewLogRecordData()); }

LogRecord LogRecord::Clone() const {
    if (!data_) return LogRecord();
    auto copy = detail::NewLogRecordData();
    const detail::LogRecordData& from = *data_;
    copy->globalContext = from.globalContext;
    copy->threadContext = from.threadContext;
    copy->message = from.message;
    copy->userMessage = from.userMessage;
    copy->timestamp = from.timestamp;
    copy->memoryUsage = from.memoryUsage;
    copy->execPeriod = from.execPeriod;
    copy->responseStatus = from.responseStatus;
    copy->messageType = from.messageType;
    copy->logRecordType = from.logRecordType;
    copy->level = from.level;
    copy->taskFinished = from.taskFinished;
    copy->fatalError = from.fatalError;
    copy->externalAccessError = from.externalAccessError;
    copy->bypassTimeLimit = from.bypassTimeLimit;
    return LogRecord(std::move(copy));
}

bool LogRecord::CheckLevel(logging::LogLevel level) noexcept {
    if (IsShutdown()) return false;
    try {
        CheckStart check;
        const bool passed =
            detail::CurrentLogLevelChecker().Check(level, ThreadContext::GetOrCreate());
        check.Done();
        return passed;
    } catch (...) {
        return false;
    }
}

// --- Getters

StringView LogRecord::Message() const noexcept {
    return data_ ? StringView(data_->message.data(), data_->message.size()) : StringView();
}

StringView LogRecord::UserMessage() const noexcept {
    return data_ ? StringView(data_->userMessage.data(), data_->userMessage.size()) : StringView();
}

LogTimestamp LogRecord::Timestamp() const noexcept {
    return data_ ? data_->timestamp : LogTimestamp::Now();
}

unsigned long LogRecord::MemoryUsage() const noexcept { return data_ ? data_->memoryUsage : 0; }

std::optional<LogDuration> LogRecord::ExecPeriod() const noexcept {
    return data_ ? data_->execPeriod : std::nullopt;
}

std::optional<short> LogRecord::ResponseStatus() const noexcept {
    return data_ ? data_->responseStatus : std::nullopt;
}

int LogRecord::MessageType() const noexcept { return data_ ? data_->messageType : 0; }

int LogRecord::LogRecordType() const noexcept { return data_ ? data_->logRecordType : 0; }

logging::LogLevel LogRecord::GetLogLevel() const noexcept {
    return data_ ? data_->level : logging::Off;
}

bool LogRecord::IsTaskFinished() const noexcept { return data_ && data_->taskFinished; }

bool LogRecord::IsFatalError() const noexcept { return data_ && data_->fatalError; }

bool LogRecord::IsExternalAccessError() const noexcept {
    return data_ && data_->externalAccessError;
}

bool LogRecord::IsBypassTimeLimit() const noexcept { return data_ && data_->bypassTimeLimit; }

const ImmutablePtr<GlobalContext>& LogRecord::GetGlobalContext() const noexcept {
    return data_ ? data_->globalContext : kNoGlobalContext;
}

const ImmutablePtr<ThreadContext>& LogRecord::GetThreadContext() const noexcept {
    return data_ ? data_->threadContext : kNoThreadContext;
}

// --- Setters

void LogRecord::SetMessage(const StringView& message) noexcept {
    if (!data_) return;
    try {
        detail::LogString& text = data_->message;
        const std::size_t n = std::min<std::size_t>(message.size(), text.max_size());
        text.assign(message.data(), n);
        if (n < message.size()) MarkCut(text);
    } catch (...) {
        data_.reset();
    }
}

void LogRecord::TruncateMessage(unsigned long n) noexcept {
    if (!data_ || data_->message.size() <= n) return;
    data_->message.resize(n);
    MarkCut(data_->message);
}

void LogRecord::SetUserMessage(const StringView& message) noexcept {
    if (!data_) return;
    try {
        data_->userMessage.assign(message.data(), message.size());
    } catch (...) {
        data_.reset();
    }
}

void LogRecord::SetTimestamp(const LogTimestamp& timestamp) noexcept {
    if (data_) data_->timestamp = timestamp;
}

void LogRecord::SetMemoryUsage(unsigned long bytes) noexcept {
    if (data_) data_->memoryUsage = bytes;
}

void LogRecord::SetExecPeriod(const LogDuration& period) noexcept {
    if (data_) data_->execPeriod = period;
}

void LogRecord::SetExecPeriodFromStart(const LogTimestamp& start) noexcept {
    if (!data_) return;
    try {
        const LogTimestamp& own = data_->timestamp;
        data_->execPeriod = LogDuration{(own.time - start.time).TotalMilliseconds(),
                                        static_cast<int64_t>(own.tick - start.tick)};
    } catch (...) {
    }
}

void LogRecord::SetResponseStatus(short status) noexcept {
    if (data_) data_->responseStatus = status;
}

void LogRecord::SetMessageType(int type) noexcept {
    if (data_) data_->messageType = type;
}

void LogRecord::SetLogRecordType(int type) noexcept {
    if (data_) data_->logRecordType = type;
}

void LogRecord::SetLogLevel(logging::LogLevel level) noexcept {
    if (data_) data_->level = level;
}

void LogRecord::SetTaskFinished() noexcept {
    if (data_) data_->taskFinished = true;
}

void LogRecord::SetFatalError() noexcept {
    if (data_) data_->fatalError = true;
}

void LogRecord::SetExternalAccessError() noexcept {
    if (data_) data_->externalAccessError = true;
}

void LogRecord::SetBypassTimeLimit() noexcept {
    if (data_) data_->bypassTimeLimit = true;
}

void LogRecord::SetGlobalContext(ImmutablePtr<GlobalContext> context) noexcept {
    if (data_) data_->globalContext = std::move(context);
}

void LogRecord::SetThreadContext(ImmutablePtr<ThreadContext> context) noexcept {
    if (data_) data_->threadContext = std::move(context);
}

}  // namespace log

// --- Start and finish notes

namespace {

constexpr int kStartRecordType = 36;
constexpr int kFinishRecordType = 37;

}  // namespace

void LogStartMsg(const std::wstring& text) { LogStartMsg(logging::Extended, text); }

void LogStartMsg(logging::LogLevel level, const std::wstring& text) {
    auto record = log::LogRecord::Create(level, text);
    record.SetLogRecordType(kStartRecordType);
    log::Submit(std::move(record));
}

void LogFinishMsg(const std::wstring& text, std::optional<int> milliseconds) {
    LogFinishMsg(logging::Extended, text, milliseconds);
}

void LogFinishMsg(logging::LogLevel level, const std::wstring& text,
                  std::optional<int> milliseconds) {
    auto record = log::LogRecord::Create(level, text);
    record.SetLogRecordType(kFinishRecordType);
    if (milliseconds) record.SetExecPeriod(log::LogDuration{*milliseconds, 0});
    log::Submit(std::move(record));
}

}  // namespace ovra
