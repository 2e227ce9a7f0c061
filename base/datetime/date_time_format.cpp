/*
 * Turns dates, times and date-times into text, either through a format with % placeholders or in a
 * fixed default layout. Formatted output goes through detail::FormatDateTime, which works on raw
 * ticks: a Date is first converted to the ticks of its midnight, and a Time is joined to the
 * current date. Default DateTime output bypasses the format parser and writes into a caller's
 * buffer, and Date has its own default writer. These paths test for infinities and not-a-date-time
 * before splitting a value, because the sentinels are not real tick counts. The formatter classes
 * at the end mostly forward to the value types.
 */
#include "base/datetime/date_time_format.h"

#include <cwchar>

#include "base/datetime/calendar.h"
#include "base/datetime/calendar_names.h"
#include "base/datetime/date_time_warning.h"
#include "base/datetime/utc_offset.h"
#include "base/text/allocator.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"

namespace ovra {

namespace {

constexpr wchar_t kSeparatorPlaceholder[] = L"%T";
constexpr wchar_t kNegInfinityText[] = L"-infinity";
constexpr wchar_t kPosInfinityText[] = L"infinity";
constexpr wchar_t kNotADateTimeText[] = L"not-a-datetime";

}  // namespace

// Built before the ordinary static objects of the process (and before the UTC offset), so
// that static initialisers elsewhere may format and parse.
__attribute__((init_priority(200))) const std::wstring DEF_DATE_FORMAT = L"%Y-%m-%d";
// Reads DEF_DATE_FORMAT while being constructed. Objects of equal priority in one translation unit
// are built in definition order, so this must stay below it. The result is %Y-%m-%d%T%H:%M:%S%N,
// where %T prints a space.
__attribute__((init_priority(200))) const std::wstring DEF_DATETIME_FORMAT =
    DEF_DATE_FORMAT + kSeparatorPlaceholder + L"%H:%M:%S%N";
__attribute__((init_priority(200))) const std::wstring DATETIME_WITHOUT_TIMEZONE_FORMAT =
    DEF_DATE_FORMAT + kSeparatorPlaceholder + L"%H:%M:%S%N";
__attribute__((init_priority(200))) const std::wstring DATETIME_WITH_TIMEZONE_FORMAT =
    DEF_DATE_FORMAT + kSeparatorPlaceholder + L"%H:%M:%S%N%z";
__attribute__((init_priority(200))) const std::wstring DATETIME_WITH_FULL_TIMEZONE_FORMAT =
    L"%Y-%m-%d%T%H:%M:%S%N%:z";
// Not const, and read by SpecialText on each call that meets not-a-date-time, so assigning to it
// changes what DateTime prints. Date::ToString() without a format uses the constant text instead.
__attribute__((init_priority(200))) std::wstring STR_NOT_A_DATETIME = kNotADateTimeText;
__attribute__((init_priority(200))) std::wstring STR_NOT_A_DATE = STR_NOT_A_DATETIME;
// The character count of not-a-datetime. A constant initialiser is in place before dynamic
// initialisation starts, so no priority is needed.
int64_t STRLEN_NOT_A_DATETIME = 14;
int64_t STRLEN_NOT_A_DATE = 14;

namespace detail {

const wchar_t kDefaultTimeFormat[] = L"%H:%M:%S%N";
const wchar_t kDefaultTimeFormatWithZone[] = L"%H:%M:%S%N%z";

}  // namespace detail

namespace {

// Writes `value` as exactly `width` decimal digits (leading zeros) at p.
wchar_t* PutDigits(wchar_t* p, int64_t value, int width) {
    // Filled from the right: 7 with width 2 stores 7, then 0. Digits beyond the width are dropped,
    // so 2024 with width 2 would give 24. The value must not be negative, because % would then
    // yield negative remainders.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    }
    return p + width;
}

// The text of a special value, or null for an ordinary one.
const wchar_t* SpecialText(int64_t ticks) {
    if (ticks == detail::kNegInfinityTicks) return kNegInfinityText;
    if (ticks == detail::kPosInfinityTicks) return kPosInfinityText;
    // The pointer refers to the string's own storage and stays valid only until that string is
    // changed.
    if (ticks == detail::kNotADateTimeTicks) return STR_NOT_A_DATETIME.c_str();
    return nullptr;
}

// "%N": nothing for a whole second, else "." and milliseconds when they hold the fraction
// exactly, microseconds otherwise. Returns the end of what was written.
wchar_t* PutFraction(wchar_t* p, int64_t microseconds) {
    if (microseconds == 0) return p;
    *p++ = L'.';
    // 250000 becomes .250, while 250001 needs .250001. The longest result is 7 characters, which
    // callers rely on when they size their buffers.
    if (microseconds % 1000 == 0) return PutDigits(p, microseconds / 1000, 3);
    return PutDigits(p, microseconds, 6);
}

// The calendar part of a value, computed on first use; a value outside the calendar's range
// has none, and its date placeholders write nothing.
class LazyDate {
public:
    // Only divides, so building the object cannot throw; the calendar conversion waits for Get().
    // A format without date placeholders therefore never pays for it.
    explicit LazyDate(int64_t ticks) : day_(static_cast<uint32_t>(ticks / detail::kMicrosPerDay)) {}

    // Returns null when the day has no calendar date. Failure is remembered like success, so a
    // format with several date placeholders triggers the exception at most once. The pointer
    // refers to a member and must not outlive this object.
    const detail::YearMonthDay* Get() {
        if (!state_) {
            try {
                ymd_ = detail::ToYearMonthDay(day_);
                state_ = 1;
            } catch (const DateTimeWarning&) {
                state_ = 2;
            }
        }
        return state_ == 1 ? &ymd_ : nullptr;
    }
    uint32_t day() const { return day_; }

private:
    uint32_t day_;
    // 0 means not tried yet, 1 means ymd_ is valid, 2 means the conversion failed.
    int state_ = 0;
    detail::YearMonthDay ymd_{};
};

void AppendView(std::wstring& out, const StringView& v) { out.append(v.data(), v.size()); }

}  // namespace

namespace detail {

// Copies ordinary characters and expands each placeholder. Unknown placeholders and a lone % at
// the end of the format write nothing. Only the explicit length ends the scan, so the format needs
// no terminator.
std::wstring FormatDateTime(int64_t ticks, StringView format) {
    // A special value replaces the whole output, so the format's literal characters are dropped
    // too.
    if (const wchar_t* special = SpecialText(ticks)) return special;
    std::wstring out;
    out.reserve(format.size() + 16);
    LazyDate date(ticks);
    const int64_t tod = ticks % kMicrosPerDay;
    const int64_t fraction = tod % kMicrosPerSecond;
    const wchar_t* f = format.data();
    const wchar_t* const end = f + format.size();
    // Holds the output of one placeholder. The longest is %n with 9 digits; names and UTC offsets
    // go straight to out because their length is not bounded here.
    wchar_t scratch[16];
    while (f < end) {
        const wchar_t c = *f++;
        if (c != L'%') {
            out.push_back(c);
            continue;
        }
        if (f == end) break;
        const wchar_t p = *f++;
        wchar_t* w = scratch;
        switch (p) {
            case L'Y':
                // An out-of-range date leaves w at the start of scratch, so nothing is written,
                // while time placeholders in the same format still work.
                if (const auto* ymd = date.Get()) w = PutDigits(w, ymd->year, 4);
                break;
            case L'y':
                if (const auto* ymd = date.Get()) w = PutDigits(w, ymd->year % 100, 2);
                break;
            case L'm':
                if (const auto* ymd = date.Get()) w = PutDigits(w, ymd->month, 2);
                break;
            case L'd':
                if (const auto* ymd = date.Get()) w = PutDigits(w, ymd->day, 2);
                break;
            case L'H':
                w = PutDigits(w, tod / kMicrosPerHour, 2);
                break;
            case L'M':
                w = PutDigits(w, tod / kMicrosPerMinute % 60, 2);
                break;
            case L'S':
                w = PutDigits(w, tod / kMicrosPerSecond % 60, 2);
                break;
            case L'f':
                // Truncates rather than rounds. For a fraction of 1234 microseconds, %f gives 001,
                // %F gives 001234 and %n gives 001234000.
                w = PutDigits(w, fraction / 1000, 3);
                break;
            case L'F':
                w = PutDigits(w, fraction, 6);
                break;
            case L'n':
                w = PutDigits(w, fraction * 1000, 9);
                break;
            case L'N':
                w = PutFraction(w, fraction);
                break;
            case L'a':
                // Get() is called only as a range check, so the day number reaches DayOfWeekOf
                // only when it has a calendar date.
                if (date.Get())
                    AppendView(out, DayOfWeekToString(DayOfWeek(DayOfWeekOf(date.day()))));
                break;
            case L'b':
                if (const auto* ymd = date.Get())
                    AppendView(out, MonthNameToString(MonthName(ymd->month)));
                break;
            case L'T':
                *w++ = L' ';
                break;
            case L'z':
                AppendView(out, UTCOffsetStr());
                break;
            case L':':
                // %:z is the one placeholder of three characters. If no z follows, only %: is
                // swallowed and the next character is handled as ordinary input.
                if (f < end && *f == L'z') {
                    ++f;
                    AppendView(out, UTCOffsetStrWithMinutes());
                }
                break;
            case L'%':
                *w++ = L'%';
                break;
            default:
                break;
        }
        // Adds nothing for the cases that appended to out directly, since they leave w at the
        // start of scratch.
        out.append(scratch, static_cast<size_t>(w - scratch));
    }
    return out;
}

}  // namespace detail

// ---- DateTime ----

std::wstring DateTime::ToString(StringView format) const {
    return detail::FormatDateTime(ticks_, format);
}

std::wstring DateTime::ToString(const std::wstring& format) const {
    return detail::FormatDateTime(ticks_, StringView(format));
}

std::wstring DateTime::ToString(const wchar_t* format) const {
    // The temporary string lives until the end of the full expression, so the view is valid
    // throughout the call; keeping it in a separate StringView variable first would leave it
    // dangling. The format must not be null.
    return detail::FormatDateTime(ticks_, StringView(std::wstring(format)));
}

namespace {

// The default text written piece by piece into a fixed buffer: a piece that does not fit
// raises the fixed buffer's overflow error, leaving the pieces before it in place.
class BufferWriter {
public:
    BufferWriter(wchar_t* buffer, unsigned long size) : buffer_(buffer), size_(size) {}

    void Put(const wchar_t* text, uint64_t n) {
        // An exact fit is accepted, because no terminator is ever added. The check comes before
        // the copy, so a piece is written whole or not at all.
        if (used_ + n > size_) detail::ThrowStaticAllocatorOverflow();
        std::wmemcpy(buffer_ + used_, text, n);
        used_ += n;
    }
    void PutNumber(int64_t value, int width) {
        // Limits width to 8; the callers use 4 and 2.
        wchar_t digits[8];
        Put(digits, static_cast<uint64_t>(PutDigits(digits, value, width) - digits));
    }
    StringView View() const { return StringView(buffer_, used_); }

private:
    wchar_t* buffer_;
    uint64_t size_;
    uint64_t used_ = 0;
};

// Produces the same text as the default format, such as 2024-05-20 10:00:00, plus the UTC offset
// when zone is set. The returned view points into the caller's buffer and is not null-terminated.
// Special values never get an offset.
StringView WriteDefaultText(int64_t ticks, wchar_t* buffer, unsigned long size, bool zone) {
    if (const wchar_t* special = SpecialText(ticks)) {
        const uint64_t n = std::wcslen(special);
        // Checked before copying, so too small a buffer stays untouched. This differs from
        // ordinary values, which may leave a partial text behind and raise the overflow error
        // instead.
        if (size < n) DateTime::ThrowInsufficientBufferException();
        std::wmemcpy(buffer, special, n);
        return StringView(buffer, n);
    }
    // Not guarded as in LazyDate: a day outside the calendar raises DateTimeWarning here, before
    // anything is written.
    const auto ymd = detail::ToYearMonthDay(static_cast<uint32_t>(ticks / detail::kMicrosPerDay));
    const int64_t tod = ticks % detail::kMicrosPerDay;
    BufferWriter w(buffer, size);
    w.PutNumber(ymd.year, 4);
    w.Put(L"-", 1);
    w.PutNumber(ymd.month, 2);
    w.Put(L"-", 1);
    w.PutNumber(ymd.day, 2);
    w.Put(L" ", 1);
    w.PutNumber(tod / detail::kMicrosPerHour, 2);
    w.Put(L":", 1);
    w.PutNumber(tod / detail::kMicrosPerMinute % 60, 2);
    w.Put(L":", 1);
    w.PutNumber(tod / detail::kMicrosPerSecond % 60, 2);
    wchar_t fraction[8];
    // For a whole second PutFraction writes nothing, the length is 0 and Put leaves the buffer
    // unchanged.
    w.Put(fraction,
          static_cast<uint64_t>(PutFraction(fraction, tod % detail::kMicrosPerSecond) - fraction));
    if (zone) {
        const StringView offset = UTCOffsetStr();
        w.Put(offset.data(), offset.size());
    }
    return w.View();
}

}  // namespace

StringView DateTime::ToString(wchar_t* buffer, unsigned long size) const {
    return WriteDefaultText(ticks_, buffer, size, false);
}

std::wstring DateTime::ToString() const {
    wchar_t buffer[100];
    // The view refers to the local buffer, so the text must be copied into a string before
    // returning.
    return ToString(buffer, 100).to_string();
}

StringView DateTime::ToStringWithTimezone(wchar_t* buffer, unsigned long size) const {
    return WriteDefaultText(ticks_, buffer, size, true);
}

std::wstring DateTime::ToStringWithTimezone() const {
    wchar_t buffer[100];
    return ToStringWithTimezone(buffer, 100).to_string();
}

void DateTime::ThrowInsufficientBufferException() {
    detail::ThrowInternalError(
        StringView(L"The buffer provided is not sufficient to fit current DateTime value!"));
}

// ---- Date ----

template <class T>
typename Allocator<T>::View Date::ToString(const Allocator<T>& out) const {
    // Compares against the day-number sentinels, which are separate constants from the tick
    // sentinels that SpecialText knows.
    const wchar_t* special = day_ == detail::kNegInfinityDay   ? kNegInfinityText
                             : day_ == detail::kPosInfinityDay ? kPosInfinityText
                             : day_ == detail::kNotADateDay    ? kNotADateTimeText
                                                               : nullptr;
    // The longest text is not-a-datetime with 14 characters; an ordinary date takes 10.
    wchar_t text[16];
    uint64_t n;
    if (special) {
        n = std::wcslen(special);
        std::wmemcpy(text, special, n);
    } else {
        const auto ymd = detail::ToYearMonthDay(day_);
        wchar_t* p = PutDigits(text, ymd.year, 4);
        *p++ = L'-';
        p = PutDigits(p, ymd.month, 2);
        *p++ = L'-';
        p = PutDigits(p, ymd.day, 2);
        n = static_cast<uint64_t>(p - text);
    }
    T* dst = detail::WriteUninitialized(out, n);
    // The text is plain ASCII, so the cast loses nothing even when T is char.
    for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<T>(text[i]);
    return typename Allocator<T>::View(out.Buffer() + out.start, n);
}

// The template body is defined in this source file, so each character type used elsewhere needs an
// instantiation here, or linking fails.
template Allocator<wchar_t>::View Date::ToString(const Allocator<wchar_t>&) const;
template Allocator<char>::View Date::ToString(const Allocator<char>&) const;

std::wstring Date::ToString() const {
    std::wstring result;
    {
        // The inner block destroys the scope before result is returned.
        detail::ContainerAppendScope<std::wstring> scope(result);
        scope.Append([this](const Allocator<wchar_t>& out) { ToString(out); });
    }
    return result;
}

namespace {

int64_t MidnightTicks(uint32_t day) {
    // Sentinel days must be mapped to their tick counterparts. Multiplied like an ordinary day,
    // they would become ordinary ticks and no longer be recognised as special.
    if (detail::IsSpecialDay(day)) return detail::DayToTicksSpecial(day);
    return static_cast<int64_t>(day) * detail::kMicrosPerDay;
}

}  // namespace

std::wstring Date::ToString(const std::wstring& format) const {
    // Time placeholders are allowed for a Date and show midnight, so %H prints 00.
    return detail::FormatDateTime(MidnightTicks(day_), StringView(format));
}

std::wstring Date::ToString(const StringView& format) const {
    return detail::FormatDateTime(MidnightTicks(day_), format);
}

std::wstring Date::ToString(const wchar_t* format) const {
    return detail::FormatDateTime(MidnightTicks(day_), StringView(std::wstring(format)));
}

// ---- Time ----

std::wstring Time::ToString(StringView format) const {
    // Date placeholders in a Time format show the current date, so such output depends on when the
    // call is made.
    return detail::FormatDateTime(DateTime(Date::Current(), *this).Ticks(), format);
}

std::wstring Time::ToString() const { return ToString(StringView(detail::kDefaultTimeFormat)); }

std::wstring Time::ToString(const std::wstring& format) const {
    return ToString(StringView(format));
}

std::wstring Time::ToString(const wchar_t* format) const {
    return ToString(StringView(std::wstring(format)));
}

// ---- formatters ----

std::wstring DateTimeFormatter::ToString(const DateTime& value) { return value.ToString(); }

std::wstring DateTimeFormatter::ToString(const DateTime& value, const wchar_t* format) {
    return value.ToString(std::wstring(format));
}

std::wstring DateTimeFormatter::ToString(const DateTime& value, const std::wstring& format) {
    return value.ToString(format);
}

std::wstring DateTimeFormatter::ToString(const DateTime& value, bool with_timezone) {
    return value.ToString(with_timezone ? DATETIME_WITH_TIMEZONE_FORMAT
                                        : DATETIME_WITHOUT_TIMEZONE_FORMAT);
}

wchar_t* DateTimeFormatter::ToString(const DateTime& value, wchar_t* destination,
                                     unsigned long count) {
    wchar_t buffer[100];
    // Passing 99 keeps one element free for the terminator, since the view itself has none.
    const StringView text = value.ToString(buffer, 99);
    buffer[text.size()] = L'\0';
    // wcsncpy fills the rest of destination with null characters up to count, so destination must
    // have room for count elements. The result is terminated only when count is greater than the
    // text length.
    return std::wcsncpy(destination, buffer, count);
}

std::wstring DateFormatter::ToString(const Date& value) { return value.ToString(); }

std::wstring DateFormatter::ToString(const Date& value, const std::wstring& format) {
    return value.ToString(format);
}

std::wstring DateFormatter::ToString(const Date& value, const StringView& format) {
    return value.ToString(format);
}

std::wstring DateFormatter::ToString(const Date& value, const wchar_t* format) {
    return value.ToString(std::wstring(format));
}

// Takes a DateTime, not a Date, and writes the full default text including the time of day.
wchar_t* DateFormatter::ToString(const DateTime& value, wchar_t* destination, unsigned long count) {
    return DateTimeFormatter::ToString(value, destination, count);
}

std::wstring TimeFormatter::ToString(const Time& value) { return value.ToString(); }

std::wstring TimeFormatter::ToString(const Time& value, const std::wstring& format) {
    return value.ToString(format);
}

std::wstring TimeFormatter::ToString(const Time& value, const wchar_t* format) {
    return value.ToString(std::wstring(format));
}

// The flag adds %z to the default time format, giving hours, minutes, seconds, any fraction and
// then the UTC offset.
std::wstring TimeFormatter::ToString(const Time& value, bool with_timezone) {
    return value.ToString(StringView(with_timezone ? detail::kDefaultTimeFormatWithZone
                                                   : detail::kDefaultTimeFormat));
}

// Writes the full date-time text, so the date is included as well.
wchar_t* TimeFormatter::ToString(const DateTime& value, wchar_t* destination, unsigned long count) {
    return DateTimeFormatter::ToString(value, destination, count);
}

}  // namespace ovra
