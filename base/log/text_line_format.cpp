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
        // The components from one time of day, as DateTime computes each of them: whole
        // milliseconds first, which fit 32 bits.
        const auto ms = static_cast<uint32_t>(static_cast<uint64_t>(time.Ticks()) %
                                              detail::kMicrosPerDay / 1000);
        write(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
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
    // Gives back the last n characters of the room taken.
    void Unreserve(uint64_t n) { out_.end -= n; }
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
    void Unreserve(uint64_t n) { out_.end -= n; }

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

// The writers of ASCII pieces at a cursor: a line's pieces are made in a local buffer and
// added with one reservation, where the compiler keeps the cursor in a register.
template <class C, std::size_t N>
C* PutLiteral(C* p, const char (&text)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) p[i] = static_cast<C>(text[i]);
    return p + (N - 1);
}

// Decimal, "-" for negative values, as Stringify writes integers.
template <class C, class Int>
C* PutNumber(C* p, Int value) {
    using U = std::make_unsigned_t<Int>;
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
    return ovra::detail::WriteDecimalAt(p, magnitude, negative);
}

// Adds what was made in `buffer` up to `end`.
template <class Line, class C>
void AppendMade(Line& line, const C* buffer, const C* end) {
    std::memcpy(line.Reserve(end - buffer), buffer, (end - buffer) * sizeof(C));
}

template <class Line, std::size_t N>
void AppendLiteral(Line& line, const char (&text)[N]) {
    PutLiteral(line.Reserve(N - 1), text);
}

template <class Line, class Int>
void AppendNumber(Line& line, Int value) {
    typename Line::Char made[24];
    AppendMade(line, made, PutNumber(made, value));
}

template <class Line>
void AppendText(Line& line, const StringView& text) {
    line.Text(text.data(), text.size());
}

template <class Line, class S>
void AppendTextItem(Line& line, const S& text) {
    if (text.empty()) return;
    line.Text(text.data(), text.size());
    AppendLiteral(line, "\t");
}

// What the calling thread's last line began with: lines of one thread mostly repeat its
// second and its ids, which are then copied rather than worked out again.
struct HeadCache {
    int64_t second = -1;  // of the day, of the clock text; -1: none yet
    char clock[12] = {};  // "HH:MM:SS.mmm" of that second; its first 9 characters are used
    bool idsValid = false;
    int64_t pid = 0;
    int64_t thread = 0;
    uint8_t idsSize = 0;
    char ids[48] = {};  // "\t[pid][thread]\t"
};
// Initial-exec: the library is loaded with the program; reached for every line.
[[gnu::tls_model("initial-exec")]] thread_local constinit HeadCache t_head{};

template <class C>
C* PutChars(C* p, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<C>(text[i]);
    return p + n;
}

// Copies all N characters of `text` and moves past the first `used`: a copy of a fixed
// size is a few vector moves, where one of the exact size becomes a string instruction that
// is slow to start. The target has room for N.
template <class C, std::size_t N>
C* PutPadded(C* p, const char (&text)[N], std::size_t used) {
    if constexpr (sizeof(C) == 1) {
        std::memcpy(p, text, N);
    } else {
        // Widened from a local copy, which the target cannot alias.
        char local[N];
        std::memcpy(local, text, N);
        for (std::size_t i = 0; i < N; ++i) p[i] = static_cast<C>(local[i]);
    }
    return p + used;
}

// "HH:MM:SS.mmm", as WriteTimeOfDay writes it.
template <class C>
C* PutTimeOfDay(C* p, const DateTime& time) {
    if (!time.IsValid() || time.IsSpecial() || time.Ticks() < 0) {
        WriteTimeOfDay(p, time);
        return p + 12;
    }
    const auto ms = static_cast<uint32_t>(static_cast<uint64_t>(time.Ticks()) %
                                          ovra::detail::kMicrosPerDay / 1000);
    HeadCache& cache = t_head;
    if (cache.second != ms / 1000) {
        WriteTimeOfDay(cache.clock, time);
        cache.second = ms / 1000;
    }
    p = PutChars(p, cache.clock, 9);
    const uint32_t fraction = ms % 1000;
    p[0] = static_cast<C>('0' + fraction / 100);
    p[1] = static_cast<C>('0' + fraction / 10 % 10);
    p[2] = static_cast<C>('0' + fraction % 10);
    return p + 3;
}

// "\t[pid][thread]\t"; writes 48 characters.
template <class C>
C* PutIds(C* p, int64_t pid, int64_t thread) {
    HeadCache& cache = t_head;
    if (!cache.idsValid || cache.pid != pid || cache.thread != thread) {
        char* q = PutLiteral(cache.ids, "\t[");
        q = PutNumber(q, static_cast<long>(pid));
        q = PutLiteral(q, "][");
        q = PutNumber(q, static_cast<long>(thread));
        q = PutLiteral(q, "]\t");
        cache.idsSize = static_cast<uint8_t>(q - cache.ids);
        cache.pid = pid;
        cache.thread = thread;
        cache.idsValid = true;
    }
    return PutPadded(p, cache.ids, cache.idsSize);
}

// Written in place into 36 reserved characters, followed by the item's tab.
template <class Line>
void AppendUuidItem(Line& line, const boost::optional<boost::uuids::uuid>& uuid) {
    if (!uuid) return;
    auto* p = line.Reserve(37);
    UUIDToStringWithHyphen(*uuid, p);
    p[36] = '\t';
}

// The layout, for both forms of the line, over the fields of a record's body.
template <class Line>
void WriteFields(Line& line, const detail::LogRecordData& record) {
    const auto& global = record.globalContext;
    const auto& thread = record.threadContext;
    // "HH:MM:SS.mmm\t[pid][thread]\tmemory\t": 79 characters at most, the ids written
    // padded to 48. Made in place in room for all, the rest given back.
    constexpr uint64_t kHeadRoom = 96;
    // The time, the padded ids, the longest memory figure and its tab.
    static_assert(12 + sizeof(HeadCache::ids) + 20 + 1 <= kHeadRoom);
    auto* const head = line.Reserve(kHeadRoom);
    auto* p = PutTimeOfDay(head, record.timestamp.time);
    p = PutIds(p, global ? global->pid : 0, thread ? thread->threadId : 0);
    p = PutNumber(p, static_cast<unsigned long>(record.memoryUsage));
    p = PutLiteral(p, "\t");
    line.Unreserve(kHeadRoom - static_cast<uint64_t>(p - head));
    AppendText(line, MessageTypeToString(record.messageType));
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
    if (const auto status = record.responseStatus) {
        AppendNumber(line, static_cast<int>(*status));
        AppendLiteral(line, "\t");
    }
    line.Text(record.message.data(), record.message.size());
    if (const auto period = record.execPeriod) {
        AppendLiteral(line, " [exec_period] ");
        AppendNumber(line, static_cast<long>(period->milliseconds));
    }
}

template <class Line>
void WriteLine(Line& line, const LogRecord& record) {
    if (const detail::LogRecordData* data = record.Data()) return WriteFields(line, *data);
    // An empty record shows the current time, zeros and empty texts, as its getters give.
    detail::LogRecordData none;
    none.timestamp = LogTimestamp::Now();
    WriteFields(line, none);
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
