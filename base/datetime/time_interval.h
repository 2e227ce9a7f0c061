// ovra::TimeInterval, a signed duration in microseconds (one 64-bit count, not normalised,
// with the three special values of ovra::Time), written and read in the ISO 8601 duration
// form ('P1DT2H3M4.5S') or in a form with unit words ('1 year 2 mons 3 days 04:05:06').
//
//   ovra::TimeInterval i(L"PT90M");
//   i.ToString();                                  // L"P0DT1H30M0S"
//   ovra::Date(2024, 3, 5) + ovra::TimeInterval(L"P1DT23H");   // 2024-03-06: whole days only
//
// Reading counts a year as 365.25 days, a month as 30 days and a week as 7 days; writing
// uses days, hours, minutes and seconds (to the millisecond) only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/special_value.h"
#include "base/datetime/time.h"
#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/opt_array.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace boost::posix_time {
class time_duration;
}

namespace ovra {

// The text forms FromString accepts; 0 and 2 name no form.
enum class IntervalStringFormat : int { UnitWords = 1, Iso8601 = 3 };

class TimeInterval {
public:
    TimeInterval() = default;
    TimeInterval(const Time& time) : ticks_(time.TotalMicroseconds()) {}
    // Components carry over (90 minutes are an hour and a half); a total beyond the ordinary
    // 64-bit microsecond counts throws DateTimeWarning code 32001.
    TimeInterval(const int& days, const int& hours, const int& minutes, const int& seconds,
                 const int& microseconds);
    TimeInterval(const int& days, const int& hours, const int& minutes, const int& seconds);
    TimeInterval(const int& hours, const int& minutes, const int& seconds);
    // The ISO 8601 form without years and months; throws as FromString.
    explicit TimeInterval(const std::wstring& text);
    explicit TimeInterval(const wchar_t* text);

    static TimeInterval FromMicroseconds(int64_t microseconds) {
        TimeInterval i;
        i.ticks_ = microseconds;
        return i;
    }

    // Components, truncating toward zero, each with the sign of the count.
    int Days() const;
    int Hours() const;
    int Minutes() const;
    int Seconds() const;
    int Milliseconds() const;
    int Microseconds() const;
    int64_t TotalHours() const { return ticks_ / detail::kMicrosPerHour; }
    int64_t TotalMinutes() const { return ticks_ / detail::kMicrosPerMinute; }
    int64_t TotalSeconds() const { return ticks_ / detail::kMicrosPerSecond; }
    int64_t TotalMilliSeconds() const { return ticks_ / 1000; }
    int64_t TotalMicroseconds() const { return ticks_; }

    boost::posix_time::time_duration to_boost_time_duration() const;

    TimeInterval operator+(const TimeInterval& o) const;
    TimeInterval operator-(const TimeInterval& o) const;
    TimeInterval& operator+=(const TimeInterval& o) { return *this = *this + o; }
    TimeInterval& operator-=(const TimeInterval& o) { return *this = *this - o; }

    // Not-a-date-time equals only itself and is unordered.
    bool operator==(const TimeInterval& o) const { return ticks_ == o.ticks_; }
    bool operator!=(const TimeInterval& o) const { return ticks_ != o.ticks_; }
    bool operator<(const TimeInterval& o) const { return detail::UnorderedLess(ticks_, o.ticks_); }
    bool operator<=(const TimeInterval& o) const {
        return detail::UnorderedLessEqual(ticks_, o.ticks_);
    }
    bool operator>(const TimeInterval& o) const { return detail::UnorderedLess(o.ticks_, ticks_); }
    bool operator>=(const TimeInterval& o) const {
        return detail::UnorderedLessEqual(o.ticks_, ticks_);
    }

    // "P<days>DT<hours>H<minutes>M<seconds>S", every unit present, seconds with up to three
    // fractional digits (trailing zeros cut).
    std::wstring ToString() const;

    // The whole text (optionally in double quotes) must match the form, designators and unit
    // words in any case; years and months are accepted only with `with_years_and_months`.
    // A form other than 1 or 3, or a text that does not match, throws ovra::Exception
    // (code -1, logged). A number that does not fit its group counts as 0; counts whose
    // total does not fit a 64-bit microsecond count (about 106 million days) are refused
    // as a text that does not match.
    static TimeInterval FromString(const StringView& text, bool with_years_and_months,
                                   IntervalStringFormat form);
    static TimeInterval FromString(const std::wstring& text, bool with_years_and_months,
                                   IntervalStringFormat form);
    static TimeInterval FromString(const std::wstring& text);

private:
    int64_t ticks_ = 0;
};

// Whether the text is an ISO 8601 duration (only '-' as a sign).
bool ValidateTimeInterval(const std::wstring& text, bool with_years_and_months);

// A Time moves by the interval truncated to whole milliseconds and stays a time of day; a
// Date moves by the interval's whole days only; a DateTime by the interval truncated to
// whole milliseconds. Date shifts throw DateTimeWarning code 32001 when they leave the
// calendar.
Time operator+(const Time& time, const TimeInterval& interval);
Time operator+(const TimeInterval& interval, const Time& time);
Time operator-(const Time& time, const TimeInterval& interval);
Date operator+(const Date& date, const TimeInterval& interval);
Date operator+(const TimeInterval& interval, const Date& date);
Date operator-(const Date& date, const TimeInterval& interval);
DateTime operator+(const DateTime& value, const TimeInterval& interval);
DateTime operator+(const TimeInterval& interval, const DateTime& value);
DateTime operator-(const DateTime& value, const TimeInterval& interval);

template <>
struct Stringify<TimeInterval> {
    static void ToString(const Allocator<wchar_t>& out, const TimeInterval& value);
};
template <>
struct Stringify<OptArray<TimeInterval>> {
    static void ToString(const Allocator<wchar_t>& out, const OptArray<TimeInterval>& value);
};
template <>
struct DeStringify<OptArray<TimeInterval>> {
    static OptArray<TimeInterval> FromString(const StringView& text);
};

namespace detail {

// The ISO 8601 form without years and months; every failure is a DeStringifyError.
template <>
TimeInterval DeStringifyImpl<TimeInterval>(const StringView& text);

}  // namespace detail

// Writers write ToString() (ASCII on narrow streams); readers take one word in the ISO 8601
// form.
std::wostream& operator<<(std::wostream& os, const TimeInterval& value);
std::ostream& operator<<(std::ostream& os, const TimeInterval& value);
std::wistream& operator>>(std::wistream& is, TimeInterval& value);
std::istream& operator>>(std::istream& is, TimeInterval& value);
std::wostream& operator<<(std::wostream& os, const OptArray<TimeInterval>& value);
std::ostream& operator<<(std::ostream& os, const OptArray<TimeInterval>& value);
std::wistream& operator>>(std::wistream& is, OptArray<TimeInterval>& value);
std::istream& operator>>(std::istream& is, OptArray<TimeInterval>& value);

}  // namespace ovra
