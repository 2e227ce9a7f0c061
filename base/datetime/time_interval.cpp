/*
 * Turns signed microsecond counts into text and back, and shifts times, dates and date-times by
 * them. Text goes through one of four regular expressions; its groups become numbers, weeks to
 * hours are summed first into a base, and minutes, seconds and microseconds are then added under
 * overflow checks. The component constructors end in the same checked sum. The stream operators
 * and the value and list readers add no parsing of their own and come down to the same FromString.
 * Counts are held in 64-bit microseconds throughout, so the work lies in refusing totals that do
 * not fit and in keeping signs right when a number is split.
 */
#include "base/datetime/time_interval.h"

#include <cmath>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>

#include "base/datetime/boost_conversions.h"
#include "base/datetime/date_time_stringify.h"
#include "base/text/error_log.h"
#include "base/text/regexp.h"
#include "base/values/decimal.h"

namespace ovra {

using detail::kMicrosPerDay;
using detail::kMicrosPerHour;
using detail::kMicrosPerMinute;
using detail::kMicrosPerSecond;

namespace {

// base + sign x (minutes, seconds, microseconds), when every step fits and the result is
// no special value.
std::optional<int64_t> IntervalTicks(int64_t base, int64_t minutes, int64_t seconds,
                                     int64_t microseconds, bool negative_clock) {
    // Each builtin returns true on overflow, so the chain stops at the first step that does not
    // fit and total is read only when the whole sum is good.
    int64_t minute_part = 0, second_part = 0, clock = 0, total = 0;
    if (__builtin_mul_overflow(minutes, kMicrosPerMinute, &minute_part) ||
        __builtin_mul_overflow(seconds, kMicrosPerSecond, &second_part) ||
        __builtin_add_overflow(minute_part, second_part, &clock) ||
        __builtin_add_overflow(clock, microseconds, &clock))
        return std::nullopt;
    // The clock is subtracted rather than negated and added, so one checked operation covers the
    // negative case: base -25 h with a clock of 30 min gives -25 h 30 min.
    const bool overflow = negative_clock ? __builtin_sub_overflow(base, clock, &total)
                                         : __builtin_add_overflow(base, clock, &total);
    // A sum that happens to equal a special value is refused too; otherwise an ordinary duration
    // would turn into not-a-date-time or an infinity.
    if (overflow || detail::IsSpecialTicks(total)) return std::nullopt;
    return total;
}

// The components' count; one beyond the ordinary 64-bit counts throws the range error.
int64_t TicksOfComponents(int days, int hours, int minutes, int seconds, int microseconds) {
    int64_t base = 0;
    // Widening days before the multiplication keeps the hour count exact for any int arguments;
    // only the step to microseconds can overflow. For (1, 2, 3, 4, 5) the base is 26 h =
    // 93600000000, and the rest brings it to 93784000005.
    if (__builtin_mul_overflow(int64_t{days} * 24 + hours, kMicrosPerHour, &base))
        detail::RaiseDateOutOfRange();
    const auto ticks = IntervalTicks(base, minutes, seconds, microseconds, false);
    if (!ticks) detail::RaiseDateOutOfRange();
    return *ticks;
}

}  // namespace

TimeInterval::TimeInterval(const int& days, const int& hours, const int& minutes,
                           const int& seconds, const int& microseconds)
    : ticks_(TicksOfComponents(days, hours, minutes, seconds, microseconds)) {}

// With four arguments the first is days, with three it is hours: (1, 0, 0, 0) is a day, (1, 0, 0)
// an hour.
TimeInterval::TimeInterval(const int& days, const int& hours, const int& minutes,
                           const int& seconds)
    : TimeInterval(days, hours, minutes, seconds, 0) {}

TimeInterval::TimeInterval(const int& hours, const int& minutes, const int& seconds)
    : TimeInterval(0, hours, minutes, seconds, 0) {}

TimeInterval::TimeInterval(const std::wstring& text) : TimeInterval(FromString(text)) {}

// The pointer must be a terminated string, because std::wstring measures its length.
TimeInterval::TimeInterval(const wchar_t* text) : TimeInterval(FromString(std::wstring(text))) {}

// The cast is lossless: the largest 64-bit count is 106751991 days.
int TimeInterval::Days() const { return static_cast<int>(ticks_ / kMicrosPerDay); }
// Integer division and % both cut toward zero, so parts keep the sign of the count and add up to
// it again: -90 minutes gives -1 hour here and -30 in Minutes().
int TimeInterval::Hours() const { return static_cast<int>(ticks_ / kMicrosPerHour % 24); }
int TimeInterval::Minutes() const { return static_cast<int>(ticks_ / kMicrosPerMinute % 60); }
int TimeInterval::Seconds() const { return static_cast<int>(ticks_ / kMicrosPerSecond % 60); }
int TimeInterval::Milliseconds() const {
    return static_cast<int>(ticks_ % kMicrosPerSecond / 1000);
}
// The whole fraction of the second, milliseconds included: for 4.5 s this is 500000 while
// Milliseconds() is 500, so the two must not be added together.
int TimeInterval::Microseconds() const { return static_cast<int>(ticks_ % kMicrosPerSecond); }

boost::posix_time::time_duration TimeInterval::to_boost_time_duration() const {
    return detail::ToBoostDuration(ticks_);
}

// The sum is made on raw counts by the helper that knows the special values, and FromMicroseconds
// stores its result unchanged, so a special result stays special.
TimeInterval TimeInterval::operator+(const TimeInterval& o) const {
    return FromMicroseconds(detail::SpecialAdd(ticks_, o.ticks_));
}

TimeInterval TimeInterval::operator-(const TimeInterval& o) const {
    return FromMicroseconds(detail::SpecialSub(ticks_, o.ticks_));
}

// ---- text ----

std::wstring TimeInterval::ToString() const {
    // Each unit is its own total less the next larger total expressed in that unit. For -90
    // minutes: days 0, hours -1 - 0 = -1, minutes -90 - (-60) = -30, hence "P0DT-1H-30M0S".
    // Special values get no text of their own and are written as plain counts.
    const int64_t v = ticks_;
    const int64_t days = v / kMicrosPerDay;
    const int64_t hours = v / kMicrosPerHour - days * 24;
    const int64_t minutes = v / kMicrosPerMinute - v / kMicrosPerHour * 60;
    const int64_t seconds = v / kMicrosPerSecond - v / kMicrosPerMinute * 60;
    const int64_t milliseconds = v % kMicrosPerSecond / 1000;
    std::wstring seconds_text;
    // Microseconds below a whole millisecond are dropped here, so 4000999 is written as 4 seconds.
    if (milliseconds == 0) {
        seconds_text = std::to_wstring(seconds);
    } else {
        // Made from the magnitudes and signed afterwards: a negative interval of less than a
        // second has no sign in its whole seconds.
        Decimal d{Decimal::DecimalPrecision(2)};
        d.SetPrecision(3, drHALF_AWAY_FROM_ZERO);
        // 4 whole seconds and 5 milliseconds come out as 4.005, the leading zeros of the fraction
        // kept.
        d.From(static_cast<long>(seconds < 0 ? -seconds : seconds),
               static_cast<unsigned long>(milliseconds < 0 ? -milliseconds : milliseconds));
        seconds_text = d.ToString();
        // Cuts the trailing zeros, "4.050" to "4.05". The fraction is not zero in this branch, so
        // the last non-zero digit stands after the point and the zero of a whole part such as 10
        // survives: "10.100" becomes "10.1".
        const size_t last = seconds_text.find_last_of(L"123456789.");
        seconds_text.resize(last == std::wstring::npos ? 0 : last + 1);
        // The sign comes from the whole count: -500000 has 0 whole seconds and would otherwise
        // read 0.5.
        if (v < 0) seconds_text.insert(0, 1, L'-');
    }
    return L"P" + std::to_wstring(days) + L"DT" + std::to_wstring(hours) + L"H" +
           std::to_wstring(minutes) + L"M" + seconds_text + L"S";
}

namespace {

// Each pattern begins and ends with an optional double quote; every part is optional.
constexpr wchar_t kIsoWithYears[] =
    LR"re("?P(?:(?:(?'YEARS'[+-]?\d+)Y)?(?:(?'MONTHS'[+-]?\d+)M)?(?:(?'WEEKS'[+-]?\d+)W)?(?:(?'DAYS'[+-]?\d+)D)?)?(?:T(?:(?'HOURS'[+-]?\d+)H)?(?:(?'MINUTES'[+-]?\d+)M)?(?:(?'SECONDS'[+-]?\d+(?:\.\d+)?)S)?)?"?)re";
// P is required here, so empty text does not match, while "P" alone is a zero interval. An M
// before T would be months, which this pattern lacks; after T it is minutes.
constexpr wchar_t kIso[] =
    LR"re("?P(?:(?:(?'WEEKS'[+-]?\d+)W)?(?:(?'DAYS'[+-]?\d+)D)?)?(?:T(?:(?'HOURS'[+-]?\d+)H)?(?:(?'MINUTES'[+-]?\d+)M)?(?:(?'SECONDS'[+-]?\d+(?:\.\d+)?)S)?)?"?)re";
// Nothing is required, so empty text matches and means zero. Minutes and seconds take no sign;
// only the hours may carry the sign of the clock. Hours are tried before minutes, so "05:10" is 5
// hours and 10 seconds.
constexpr wchar_t kWordsWithYears[] =
    LR"re("?(?:(?:(?'YEARS'[+-]?\d+) years? ?)?(?:(?'MONTHS'[+-]?\d+) mons? ?)?(?:(?'WEEKS'[+-]?\d+) weeks? ?)?(?:(?'DAYS'[+-]?\d+) days? ?)?)?(?: ?(?:(?'HOURS'[+-]?\d+):)?(?:(?'MINUTES'\d+):)?(?:(?'SECONDS'\d+(?:\.\d+)?))?)?"?)re";
constexpr wchar_t kWords[] =
    LR"re("?(?:(?:(?'WEEKS'[+-]?\d+) weeks? ?)?(?:(?'DAYS'[+-]?\d+) days?)? ?)?(?: ?(?:(?'HOURS'[+-]?\d+):)?(?:(?'MINUTES'\d+):)?(?:(?'SECONDS'\d+(?:\.\d+)?))?)?"?)re";

// Compiled once, on first use; a failed compilation is retried by the next call.
const RegExp& Pattern(bool with_years_and_months, IntervalStringFormat form) {
    constexpr unsigned long kFlags = RegExp::ICASE | RegExp::PERL;
    // A form other than Iso8601 falls through to the unit-words patterns, so the caller has to
    // reject unknown forms beforehand. Each pattern is a separate local static: it is compiled
    // only when asked for, its first use is thread-safe, and the returned reference stays valid.
    if (form == IntervalStringFormat::Iso8601) {
        if (with_years_and_months) {
            static const RegExp re(kIsoWithYears, kFlags);
            return re;
        }
        static const RegExp re(kIso, kFlags);
        return re;
    }
    if (with_years_and_months) {
        static const RegExp re(kWordsWithYears, kFlags);
        return re;
    }
    static const RegExp re(kWords, kFlags);
    return re;
}

// A group's number; a group that took no part or a number the conversion refuses is 0.
template <class T>
T GroupNumber(const RegExpMatchResult& m, const wchar_t* name) {
    if (!m.Matched(StringView(name))) return 0;
    try {
        return detail::DeStringifyImpl<T>(m[StringView(name)]);
    } catch (const DeStringifyError&) {
        // The type decides what is refused: 3000000000 does not fit an int, so "P3000000000W"
        // reads as zero, while the same number read as a 64-bit long is kept.
        return 0;
    }
}

// Being noreturn matters to FromString, which dereferences its optionals right after the checks
// that end here.
[[noreturn]] void ThrowBadIntervalText(const StringView& text) {
    detail::ThrowInternalErrorFormat(L"Некорректная строка интервала: \"%1%\"", text);
}

// Whole seconds and microseconds of a seconds text, both with its sign; false when the
// whole seconds do not fit an int.
bool ReadSeconds(const StringView& text, int64_t& seconds, int64_t& microseconds) {
    seconds = 0;
    microseconds = 0;
    // Text without seconds, such as "PT1H", arrives here as empty and counts as zero.
    if (text.size() == 0) return true;
    // Six fractional digits make the fraction a count of microseconds; further digits are rounded,
    // so 0.0000015 becomes 2.
    Decimal d{Decimal::DecimalPrecision(6)};
    d.From(text.to_string());
    try {
        seconds = static_cast<int>(d.IntegerPart());  // toward zero
    } catch (const Exception&) {
        // Reported as false instead of passing the exception on, so the caller can name the whole
        // interval text in its error.
        return false;
    }
    // For "-1.25" the whole part is -1 and the fraction above the floor of -2 is 750000; less
    // 1000000 it is -250000, in total -1250000. The zero check below keeps "-2" from losing
    // another second.
    microseconds = static_cast<int64_t>(d.IntFract());
    // The decimal's fraction is that of the number minus its floor (-1.5 gives 0.5); the
    // seconds are cut toward zero, so a negative number's fraction is taken from below.
    if (text.data()[0] == L'-' && microseconds != 0) microseconds -= kMicrosPerSecond;
    return true;
}

// The hours (truncated toward zero) as microseconds, when they fit an ordinary count.
std::optional<int64_t> HourTicks(double hours) {
    // The limit is 2562047788 hours, that is 106751991 days and 4 hours.
    constexpr int64_t kMaxHours = std::numeric_limits<int64_t>::max() / kMicrosPerHour;
    const double whole = std::trunc(hours);
    // Checked before the cast, since converting a double beyond the range is undefined, and the
    // product below then fits as well. The negated comparison also turns away NaN.
    if (!(std::fabs(whole) <= static_cast<double>(kMaxHours))) return std::nullopt;
    return static_cast<int64_t>(whole) * kMicrosPerHour;
}

}  // namespace

TimeInterval TimeInterval::FromString(const StringView& text, bool with_years_and_months,
                                      IntervalStringFormat form) {
    // Must come before Pattern, which would take an unknown form for unit words.
    if (form != IntervalStringFormat::UnitWords && form != IntervalStringFormat::Iso8601)
        detail::ThrowInternalError(StringView(L"Формат интервала не реализован!"));
    const RegExp& pattern = Pattern(with_years_and_months, form);
    RegExpMatchResult m;
    if (!pattern.Match(text, m)) ThrowBadIntervalText(text);
    // The names YEARS and MONTHS exist only in the patterns with years, so they are not asked for
    // otherwise.
    const int years = with_years_and_months ? GroupNumber<int>(m, L"YEARS") : 0;
    const int months = with_years_and_months ? GroupNumber<int>(m, L"MONTHS") : 0;
    const int weeks = GroupNumber<int>(m, L"WEEKS");
    // Read as long, so a huge count reaches the range checks and is refused with the text instead
    // of silently counting as 0 as an oversized week, month or year does.
    const int64_t days = GroupNumber<long>(m, L"DAYS");
    const int64_t hours = GroupNumber<long>(m, L"HOURS");
    const int64_t minutes = GroupNumber<long>(m, L"MINUTES");
    int64_t seconds = 0, microseconds = 0;
    // Counts that fit their groups but not a 64-bit microsecond count are refused like text
    // of the wrong form: there is no interval they could name.
    if (!ReadSeconds(m[StringView(L"SECONDS")], seconds, microseconds)) ThrowBadIntervalText(text);
    // Summed in double, because 7 times an int week count can pass the int range: 306783379 weeks
    // are 2147483653 days. A year contributes 365.25 days = 8766 hours, so the hours stay whole.
    const double day_count =
        static_cast<double>(days) + 7.0 * weeks + 30.0 * months + 365.25 * years;
    // Days and hours join with their own signs before the clock is applied: "1 day -01:30:00" has
    // a base of 23 hours.
    const auto base = HourTicks(static_cast<double>(hours) + 24 * day_count);
    if (!base) ThrowBadIntervalText(text);
    // In the unit-words form a negative hour makes the whole clock negative.
    const bool negative_clock = form == IntervalStringFormat::UnitWords && hours < 0;
    // Continuing that example, the 30 minutes are subtracted and 22:30 remains. In the ISO form
    // they would be added with whatever sign they carry, so "PT-1H+30M" is -30 minutes.
    const auto ticks = IntervalTicks(*base, minutes, seconds, microseconds, negative_clock);
    if (!ticks) ThrowBadIntervalText(text);
    return FromMicroseconds(*ticks);
}

TimeInterval TimeInterval::FromString(const std::wstring& text, bool with_years_and_months,
                                      IntervalStringFormat form) {
    return FromString(StringView(text), with_years_and_months, form);
}

TimeInterval TimeInterval::FromString(const std::wstring& text) {
    return FromString(StringView(text), false, IntervalStringFormat::Iso8601);
}

bool ValidateTimeInterval(const std::wstring& text, bool with_years_and_months) {
    // The group opened here is closed in the last piece, so years and months fit in between. Only
    // the form is checked: "P106751992D" passes although FromString refuses it as too large. The
    // expression is compiled anew on each call.
    std::wstring pattern = LR"re("?P(?:)re";
    if (with_years_and_months) pattern += LR"re((?:-?\d+Y)?(?:-?\d+M)?)re";
    pattern +=
        LR"re((?:-?\d+W)?(?:-?\d+D)?)?(?:T(?:-?\d+H)?(?:-?\d+M)?(?:-?\d+(?:\.\d+)?S)?)?"?)re";
    return RegExp(pattern, RegExp::ICASE | RegExp::PERL).Matches(text);
}

// ---- arithmetic with the other types ----

namespace {

// The interval cut toward zero to whole milliseconds; specials stay.
int64_t WholeMilliseconds(const TimeInterval& interval) {
    const int64_t v = interval.TotalMicroseconds();
    // The specials are tested first because cutting them to a multiple of 1000 would make ordinary
    // counts of them.
    return detail::IsSpecialTicks(v) ? v : v / 1000 * 1000;
}

// The division cuts toward zero, so 47 hours are one day and -23 hours are none.
DateDelta WholeDays(const TimeInterval& interval) {
    return DateDelta(0, 0, interval.TotalMicroseconds() / kMicrosPerDay);
}

}  // namespace

// The time's own addition wraps the result into the day: 23:30 plus an hour is 00:30, and the lost
// day is not reported.
Time operator+(const Time& time, const TimeInterval& interval) {
    return time + TimeDelta(WholeMilliseconds(interval));
}
Time operator+(const TimeInterval& interval, const Time& time) { return time + interval; }
Time operator-(const Time& time, const TimeInterval& interval) {
    return time - TimeDelta(WholeMilliseconds(interval));
}

Date operator+(const Date& date, const TimeInterval& interval) {
    return date + WholeDays(interval);
}
Date operator+(const TimeInterval& interval, const Date& date) { return date + interval; }
Date operator-(const Date& date, const TimeInterval& interval) {
    return date - WholeDays(interval);
}

// The interval is passed as a pure time part, and the date-time carries it into the date: 23:00
// plus 2 hours is 01:00 on the next day.
DateTime operator+(const DateTime& value, const TimeInterval& interval) {
    return value + DateTimeDelta(TimeDelta(WholeMilliseconds(interval)));
}
DateTime operator+(const TimeInterval& interval, const DateTime& value) { return value + interval; }
DateTime operator-(const DateTime& value, const TimeInterval& interval) {
    return value - DateTimeDelta(TimeDelta(WholeMilliseconds(interval)));
}

// ---- value texts and streams ----

void Stringify<TimeInterval>::ToString(const Allocator<wchar_t>& out, const TimeInterval& value) {
    const std::wstring text = value.ToString();
    detail::WriteText(out, text.data(), text.size());
}

void Stringify<OptArray<TimeInterval>>::ToString(const Allocator<wchar_t>& out,
                                                 const OptArray<TimeInterval>& value) {
    // The list helper writes the separators and the absent items; this function supplies the text
    // of a present one.
    detail::WriteOptArrayItems(out, value, [](const Allocator<wchar_t>& t, const TimeInterval& v) {
        Stringify<TimeInterval>::ToString(t, v);
    });
}

namespace detail {

template <>
TimeInterval DeStringifyImpl<TimeInterval>(const StringView& text) {
    // FromString fails with the general exception; the wrapper turns that into the
    // DeStringifyError that callers of the value readers expect.
    return WithDeStringifyErrors([&] {
        return TimeInterval::FromString(text.to_string(), false, IntervalStringFormat::Iso8601);
    });
}

}  // namespace detail

OptArray<TimeInterval> DeStringify<OptArray<TimeInterval>>::FromString(const StringView& text) {
    // Wrapped again around the items, so failures in splitting the list come out as the same error
    // type as a bad item.
    return detail::WithDeStringifyErrors([&] {
        return detail::ReadOptArrayItems<TimeInterval>(text, [](const StringView& item) {
            return detail::DeStringifyImpl<TimeInterval>(item);
        });
    });
}

std::wostream& operator<<(std::wostream& os, const TimeInterval& value) {
    detail::WriteStreamText(os, value.ToString());
    return os;
}
std::ostream& operator<<(std::ostream& os, const TimeInterval& value) {
    detail::WriteStreamText(os, value.ToString());
    return os;
}
std::wistream& operator>>(std::wistream& is, TimeInterval& value) {
    // The assignment follows a successful read, so a bad word throws out of the operator and
    // leaves value as it was.
    value = TimeInterval::FromString(detail::ReadStreamWord(is));
    return is;
}
std::istream& operator>>(std::istream& is, TimeInterval& value) {
    value = TimeInterval::FromString(detail::ReadStreamWord(is));
    return is;
}

std::wostream& operator<<(std::wostream& os, const OptArray<TimeInterval>& value) {
    detail::WriteStreamText(os, ToWString(value));
    return os;
}
std::ostream& operator<<(std::ostream& os, const OptArray<TimeInterval>& value) {
    detail::WriteStreamText(os, ToWString(value));
    return os;
}
std::wistream& operator>>(std::wistream& is, OptArray<TimeInterval>& value) {
    // Kept in a local because the view passed on points into it. Unlike the single-interval
    // reader, a bad list throws DeStringifyError.
    const std::wstring text = detail::ReadStreamWord(is);
    value = DeStringify<OptArray<TimeInterval>>::FromString(StringView(text));
    return is;
}
std::istream& operator>>(std::istream& is, OptArray<TimeInterval>& value) {
    const std::wstring text = detail::ReadStreamWord(is);
    value = DeStringify<OptArray<TimeInterval>>::FromString(StringView(text));
    return is;
}

}  // namespace ovra
