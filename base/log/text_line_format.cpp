#include "base/log/text_line_format.h"

#include "base/log/log_context.h"
#include "base/log/log_record.h"
#include "base/values/uuid.h"

namespace ovra {

namespace {

// Writes "HH:MM:SS.mmm"; a special date-time has no time of day and shows as dashes.
template <class T>
void WriteTimeOfDay(T* p, const DateTime& time) {
    if (!time.IsValid()) {
        constexpr char kNoTime[] = "--:--:--.---";
        for (int i = 0; i < 12; ++i) p[i] = static_cast<T>(kNoTime[i]);
        return;
    }
    auto two = [](T* at, int value) {
        at[0] = static_cast<T>('0' + value / 10 % 10);
        at[1] = static_cast<T>('0' + value % 10);
    };
    two(p, time.Hour());
    p[2] = ':';
    two(p + 3, time.Minute());
    p[5] = ':';
    two(p + 6, time.Second());
    p[8] = '.';
    const int ms = time.Millisecond();
    p[9] = static_cast<T>('0' + ms / 100 % 10);
    two(p + 10, ms % 100);
}

}  // namespace

template <class T>
void Stringify<log::LogTimestamp, void>::ToString(const Allocator<T>& out,
                                                  const log::LogTimestamp& timestamp) {
    WriteTimeOfDay(detail::WriteUninitialized(out, 12), timestamp.time);
}

template void Stringify<log::LogTimestamp, void>::ToString<wchar_t>(const Allocator<wchar_t>&,
                                                                    const log::LogTimestamp&);
template void Stringify<log::LogTimestamp, void>::ToString<char>(const Allocator<char>&,
                                                                 const log::LogTimestamp&);

namespace log {

namespace {

using Out = Allocator<wchar_t>;

void Append(const Out& out, const wchar_t* text, uint64_t n) {
    ovra::detail::AppendText(out, text, n);
}

void Append(const Out& out, const StringView& text) { Append(out, text.data(), text.size()); }

template <std::size_t N>
void AppendLiteral(const Out& out, const wchar_t (&text)[N]) {
    Append(out, text, N - 1);
}

template <class Int>
void AppendNumber(const Out& out, Int value) {
    ovra::detail::NestedWrite(out, [&](const Out& o) { Stringify<Int>::ToString(o, value); });
}

template <class S>
void AppendTextItem(const Out& out, const S& text) {
    if (text.empty()) return;
    Append(out, text.data(), text.size());
    AppendLiteral(out, L"\t");
}

// Written in place into 36 reserved characters, followed by the item's tab.
void AppendUuidItem(const Out& out, const boost::optional<boost::uuids::uuid>& uuid) {
    if (!uuid) return;
    wchar_t* p = ovra::detail::AppendUninitialized(out, 37);
    UUIDToStringWithHyphen(*uuid, p);
    p[36] = L'\t';
}

}  // namespace

void FormatLogRecordText(const Out& out, const LogRecord& record) {
    const LogTimestamp timestamp = record.Timestamp();
    WriteTimeOfDay(ovra::detail::AppendUninitialized(out, 12), timestamp.time);

    AppendLiteral(out, L"\t[");
    const auto& global = record.GetGlobalContext();
    AppendNumber(out, static_cast<long>(global ? global->pid : 0));
    AppendLiteral(out, L"][");
    const auto& thread = record.GetThreadContext();
    AppendNumber(out, static_cast<long>(thread ? thread->threadId : 0));
    AppendLiteral(out, L"]\t");
    AppendNumber(out, static_cast<unsigned long>(record.MemoryUsage()));
    AppendLiteral(out, L"\t");
    Append(out, MessageTypeToString(record.MessageType()));
    AppendLiteral(out, L"\t");

    if (thread) {
        AppendUuidItem(out, thread->requestUuid);
        AppendUuidItem(out, thread->uuid);
        AppendTextItem(out, thread->auxiliaryText1);
        AppendTextItem(out, thread->auxiliaryText2);
        if (!thread->methodName.empty()) {
            Append(out, thread->methodName.data(), thread->methodName.size());
            if (thread->callNumber >= 0) {
                AppendLiteral(out, L"/");
                AppendNumber(out, static_cast<long>(thread->callNumber));
            }
            AppendLiteral(out, L"\t");
        }
        AppendTextItem(out, thread->sessionId);
    }
    if (const auto status = record.ResponseStatus()) {
        AppendNumber(out, static_cast<int>(*status));
        AppendLiteral(out, L"\t");
    }
    Append(out, record.Message());
    if (const auto period = record.ExecPeriod()) {
        AppendLiteral(out, L" [exec_period] ");
        AppendNumber(out, static_cast<long>(period->milliseconds));
    }
}

}  // namespace log
}  // namespace ovra
