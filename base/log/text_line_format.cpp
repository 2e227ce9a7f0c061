#include "base/log/text_line_format.h"

#include <cstring>
#include <type_traits>

#include "base/datetime/special_value.h"
#include "base/log/log_context.h"
#include "base/log/log_level.h"
#include "base/log/log_record.h"
#include "base/text/ascii_prefix.h"
#include "base/text/encoding.h"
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
    // The digits of a value's last two places; a component of a special value may lie
    // outside 0 to 99 (and be negative).
    auto two = [](T* at, auto value) {
        at[0] = static_cast<T>('0' + value / 10 % 10);
        at[1] = static_cast<T>('0' + value % 10);
    };
    auto write = [&](auto hour, auto minute, auto second, auto ms) {
        two(p, hour);
        p[2] = ':';
        two(p + 3, minute);
        p[5] = ':';
        two(p + 6, second);
        p[8] = '.';
        p[9] = static_cast<T>('0' + ms / 100 % 10);
        two(p + 10, ms % 100);
    };
    if (!time.IsSpecial() && time.Ticks() >= 0) {
        // The components from one time of day, as DateTime computes each of them.
        const uint64_t day = static_cast<uint64_t>(time.Ticks()) % detail::kMicrosPerDay;
        write(static_cast<uint32_t>(day / detail::kMicrosPerHour),
              static_cast<uint32_t>(day / detail::kMicrosPerMinute % 60),
              static_cast<uint32_t>(day / detail::kMicrosPerSecond % 60),
              static_cast<uint32_t>(day % detail::kMicrosPerSecond) / 1000);
    } else {
        write(time.Hour(), time.Minute(), time.Second(), time.Millisecond());
    }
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

// The pieces of a line written as wide text: FormatLogRecordText's own form.
class WideLine {
public:
    using Char = wchar_t;

    explicit WideLine(const Allocator<wchar_t>& out) : out_(out) {}

    // Room for n ASCII characters at the end.
    wchar_t* Reserve(uint64_t n) { return ovra::detail::AppendUninitialized(out_, n); }
    void Text(const wchar_t* text, uint64_t n) { ovra::detail::AppendText(out_, text, n); }

private:
    const Allocator<wchar_t>& out_;
};

// The same pieces as UTF-8 bytes, "?" for what cannot be encoded: what encoding the wide
// line gives, without making it first. Counts the characters of that wide line.
class Utf8Line {
public:
    using Char = char;

    explicit Utf8Line(const Allocator<char>& out) : out_(out), begin_(out.end) {}

    char* Reserve(uint64_t n) { return ovra::detail::AppendUninitialized(out_, n); }

    // Each character is encoded on its own, so a text may be encoded piece by piece: its
    // ASCII start is copied here, the rest goes to the encoder.
    void Text(const wchar_t* text, uint64_t n) {
        char* dst = ovra::detail::AppendUninitialized(out_, n);
        const std::size_t ascii = ovra::detail::NarrowAsciiPrefix(text, n, dst);
        if (ascii == n) return;
        out_.end -= n - ascii;
        const uint64_t before = out_.end;
        ovra::detail::NestedWrite(out_, [&](const Allocator<char>& rest) {
            EncodeString<Encoding::UTF8>(rest, text + ascii, n - ascii,
                                         ovra::detail::BaseReplacePolicy<char>('?'));
        });
        // Every other piece is one byte a character.
        surplus_ += static_cast<int64_t>(out_.end - before) - static_cast<int64_t>(n - ascii);
    }

    uint64_t Characters() const {
        return static_cast<uint64_t>(static_cast<int64_t>(out_.end - begin_) - surplus_);
    }

private:
    const Allocator<char>& out_;
    uint64_t begin_;
    int64_t surplus_ = 0;  // bytes beyond one a character
};

template <class Line, std::size_t N>
void AppendLiteral(Line& line, const char (&text)[N]) {
    auto* p = line.Reserve(N - 1);
    if constexpr (sizeof(*p) == 1) {
        std::memcpy(p, text, N - 1);
    } else {
        for (std::size_t i = 0; i + 1 < N; ++i) p[i] = static_cast<typename Line::Char>(text[i]);
    }
}

template <class Line>
void AppendText(Line& line, const StringView& text) {
    line.Text(text.data(), text.size());
}

// Decimal, "-" for negative values, as Stringify writes integers; made in place.
template <class Line, class Int>
void AppendNumber(Line& line, Int value) {
    using U = std::make_unsigned_t<Int>;
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
    // 20 digits at most: the bound stops growing before it would overflow.
    const uint64_t sign = negative ? 1 : 0;
    uint64_t length = 1 + sign;
    for (uint64_t bound = 10; length < 20 + sign && magnitude >= bound; bound *= 10) ++length;
    auto* p = line.Reserve(length);
    ovra::detail::WriteDecimalBefore(p + length, magnitude, negative);
}

template <class Line, class S>
void AppendTextItem(Line& line, const S& text) {
    if (text.empty()) return;
    line.Text(text.data(), text.size());
    AppendLiteral(line, "\t");
}

// Written in place into 36 reserved characters, followed by the item's tab.
template <class Line>
void AppendUuidItem(Line& line, const boost::optional<boost::uuids::uuid>& uuid) {
    if (!uuid) return;
    auto* p = line.Reserve(37);
    UUIDToStringWithHyphen(*uuid, p);
    p[36] = '\t';
}

// The layout, for both forms of the line.
template <class Line>
void WriteLine(Line& line, const LogRecord& record) {
    WriteTimeOfDay(line.Reserve(12), record.Timestamp().time);

    AppendLiteral(line, "\t[");
    const auto& global = record.GetGlobalContext();
    AppendNumber(line, static_cast<long>(global ? global->pid : 0));
    AppendLiteral(line, "][");
    const auto& thread = record.GetThreadContext();
    AppendNumber(line, static_cast<long>(thread ? thread->threadId : 0));
    AppendLiteral(line, "]\t");
    AppendNumber(line, static_cast<unsigned long>(record.MemoryUsage()));
    AppendLiteral(line, "\t");
    AppendText(line, MessageTypeToString(record.MessageType()));
    AppendLiteral(line, "\t");

    if (thread) {
        AppendUuidItem(line, thread->requestUuid);
        AppendUuidItem(line, thread->uuid);
        AppendTextItem(line, thread->auxiliaryText1);
        AppendTextItem(line, thread->auxiliaryText2);
        if (!thread->methodName.empty()) {
            line.Text(thread->methodName.data(), thread->methodName.size());
            if (thread->callNumber >= 0) {
                AppendLiteral(line, "/");
                AppendNumber(line, static_cast<long>(thread->callNumber));
            }
            AppendLiteral(line, "\t");
        }
        AppendTextItem(line, thread->sessionId);
    }
    if (const auto status = record.ResponseStatus()) {
        AppendNumber(line, static_cast<int>(*status));
        AppendLiteral(line, "\t");
    }
    AppendText(line, record.Message());
    if (const auto period = record.ExecPeriod()) {
        AppendLiteral(line, " [exec_period] ");
        AppendNumber(line, static_cast<long>(period->milliseconds));
    }
}

}  // namespace

void FormatLogRecordText(const Allocator<wchar_t>& out, const LogRecord& record) {
    WideLine line(out);
    WriteLine(line, record);
}

uint64_t EncodeLogRecordText(const Allocator<char>& out, const LogRecord& record) {
    ovra::detail::AllocatorRef hold(out);
    Utf8Line line(out);
    WriteLine(line, record);
    AppendLiteral(line, "\n");
    return line.Characters();
}

}  // namespace log
}  // namespace ovra
