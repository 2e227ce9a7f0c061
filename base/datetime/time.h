// ovra::Time, a time of day in microseconds since midnight (a signed 64-bit tick count that
// may also hold one of the three special values).
//
//   ovra::Time t(ovra::TimeDelta(ovra::detail::kMicrosPerHour * 23 + 30 * 60000000LL));
//   t += ovra::TimeDelta(2 * ovra::detail::kMicrosPerHour);   // 01:30, wrapped by CorrectHour
//   t.ToString();                                            // L"01:30:00"
//
// Times produced by the clock and the setters lie in 0..86399999999 microseconds;
// arithmetic keeps the hour in 0..23 (CorrectHour).
#pragma once

#include <cstdint>
#include <string>

#include "base/datetime/date_time_defaults.h"
#include "base/datetime/date_time_delta.h"
#include "base/datetime/special_value.h"
#include "base/text/string_view.h"

namespace ovra {

class Time {
public:
    // Midnight.
    Time() = default;
    // The tick count of the delta (of a DateTimeDelta its time part only); no normalisation.
    Time(const TimeDelta& delta) : ticks_(delta.TotalMicroseconds()) {}
    Time(const DateTimeDelta& delta) : ticks_(delta.GetTimeDelta().TotalMicroseconds()) {}

    // Reading a text in the default form "%H:%M:%S%N" (a trailing zone is applied), or by a
    // format with defaults for what the format does not give. Throws DateTimeWarning.
    explicit Time(const std::wstring& text);
    explicit Time(const wchar_t* text);
    Time(const std::wstring& text, const std::wstring& format, TimeDefaults defaults);
    Time(StringView text, StringView format, TimeDefaults defaults);
    Time(const wchar_t* text, const wchar_t* format, TimeDefaults defaults);
    static Time FromString(StringView text);
    static Time FromString(const std::wstring& text);
    static Time FromString(const wchar_t* text);
    static Time FromString(StringView text, StringView format, TimeDefaults defaults);
    static Time FromString(const std::wstring& text, const std::wstring& format,
                           TimeDefaults defaults);

    static Time FromTicks(int64_t microseconds) { return Time(TimeDelta(microseconds)); }
    static Time NotADateTime() { return FromTicks(detail::kNotADateTimeTicks); }
    static Time PosInfinity() { return FromTicks(detail::kPosInfinityTicks); }
    static Time NegInfinity() { return FromTicks(detail::kNegInfinityTicks); }

    // The current time of day by the process-wide UTC offset. Throws std::runtime_error
    // when the clock cannot be converted.
    static Time Now();
    // The constant zero time.
    static const Time& Midnight();

    // hour = ticks / 3600000000; minute, second, microsecond the truncated remainders.
    int Hour() const;
    int Hours() const { return Hour(); }
    int Minute() const;
    int Minutes() const { return Minute(); }
    int Second() const;
    int Seconds() const { return Second(); }
    int Millisecond() const;
    int Microsecond() const;
    int Fractional() const { return Microsecond(); }
    int Nanosecond() const { return Microsecond() * 1000; }

    int64_t TotalSeconds() const { return ticks_ / detail::kMicrosPerSecond; }
    int64_t TotalMilliseconds() const { return ticks_ / 1000; }
    int64_t TotalMicroseconds() const { return ticks_; }

    bool IsValid() const { return ticks_ != detail::kNotADateTimeTicks; }
    bool IsNotValid() const { return !IsValid(); }
    bool IsPosInfinity() const { return ticks_ == detail::kPosInfinityTicks; }
    bool IsNegInfinity() const { return ticks_ == detail::kNegInfinityTicks; }
    bool IsSpecial() const { return detail::IsSpecialTicks(ticks_); }

    // SetHour checks the new hour (0..23); the other setters check the kept hour and leave
    // the new component unchecked, so minutes and seconds carry over. Failures throw
    // ovra::Exception "Задано неверное время", or DateTimeWarning code 32001 when the time
    // does not fit 64-bit ticks, and leave the time unchanged.
    void SetHour(long hour);
    void SetMinute(long minute);
    void SetSecond(long second);
    void SetMillisecond(long millisecond);
    void SetMicrosecond(long microsecond);
    void SetNanosecond(long nanosecond);

    // Brings an hour outside 0..23 back into the day (23:30 + 2 h becomes 01:30).
    void CorrectHour();

    Time operator+(const TimeDelta& delta) const;
    Time operator-(const TimeDelta& delta) const;
    Time& operator+=(const TimeDelta& delta) { return *this = *this + delta; }
    Time& operator-=(const TimeDelta& delta) { return *this = *this - delta; }
    TimeDelta operator-(const Time& other) const;

    // Not-a-date-time equals only itself and is unordered.
    bool operator==(const Time& o) const { return ticks_ == o.ticks_; }
    bool operator!=(const Time& o) const { return ticks_ != o.ticks_; }
    bool operator<(const Time& o) const { return detail::UnorderedLess(ticks_, o.ticks_); }
    bool operator<=(const Time& o) const { return detail::UnorderedLessEqual(ticks_, o.ticks_); }
    bool operator>(const Time& o) const { return detail::UnorderedLess(o.ticks_, ticks_); }
    bool operator>=(const Time& o) const { return detail::UnorderedLessEqual(o.ticks_, ticks_); }

    operator boost::posix_time::time_duration() const;

    // Text by pattern: the time placed on today's local date, then formatted as a date-time;
    // the default pattern is "%H:%M:%S%N".
    std::wstring ToString() const;
    std::wstring ToString(StringView format) const;
    std::wstring ToString(const std::wstring& format) const;
    std::wstring ToString(const wchar_t* format) const;

private:
    int64_t ticks_ = 0;
};

namespace detail {

// Returns when 0 <= hour <= 23; else throws ovra::Exception "Задано неверное время" with the
// user message "Задано неверное время, час задан числом <hour>".
void CheckHourRange(int64_t hour);

// Ticks of (hours, minutes, seconds, microseconds) with the sign rule of a duration: all
// non-negative give the plain sum; any negative component makes the whole negative. A sum
// beyond the ordinary 64-bit tick counts throws DateTimeWarning code 32001.
int64_t ComposeTimeTicks(int64_t hour, int64_t minute, int64_t second, int64_t microsecond);

// Milliseconds as ticks; a count whose ticks do not fit 64 bits throws DateTimeWarning code
// 32001.
int64_t MillisecondTicks(int64_t milliseconds);

// The time of the components (nanoseconds truncated to microseconds), then the hour check.
Time MakeValidTime(int64_t hour, int64_t minute, int64_t second, int64_t nanosecond);

}  // namespace detail
}  // namespace ovra
