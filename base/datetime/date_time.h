// ovra::DateTime, a date and a time of day in microseconds: one signed 64-bit tick count
// (day number x 86400000000 + microseconds since midnight), or one of the three special
// values. It carries no time zone: DateTime::Now() is the UTC clock plus the process-wide
// UTC offset (base/datetime/utc_offset.h).
//
//   ovra::DateTime t(2024, 3, 5, 7, 8, 9, ovra::FractionalSeconds(120000));
//   t.ToString();                         // L"2024-03-05 07:08:09.120"
//   t.ToString(L"%H-%M-%S");              // L"07-08-09"
//   (t + ovra::DateDelta(ovra::steps::Months(1))).Month();   // 4
#pragma once

#include <cstdint>
#include <string>

#include "base/datetime/calendar_names.h"
#include "base/datetime/date.h"
#include "base/datetime/date_time_defaults.h"
#include "base/datetime/date_time_delta.h"
#include "base/datetime/special_value.h"
#include "base/datetime/time.h"
#include "base/text/string_view.h"

namespace boost::posix_time {
class ptime;
}

namespace ovra {

class DateTime {
public:
    // Not-a-date-time.
    DateTime() = default;
    // With a fraction the hour must be 0..23 (ovra::Exception otherwise) and the fraction is
    // taken modulo one second. Components that are negative or 65536 and more, or a month
    // outside 1..12, throw DateTimeWarning "Выход за пределы допустимых значений при
    // создании даты"; a year outside 1400..9999, a day outside 1..31 or beyond the month
    // throw the DateTimeWarning of detail::MakeValidDate. Without a fraction hour, minute
    // and second carry over (hour 24 is the next midnight); a value that leaves
    // 1400-01-01..9999-12-31 throws DateTimeWarning code 32001.
    DateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
             const FractionalSeconds& fraction);
    DateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
             int64_t second);
    // The date at the time of day (special parts combine by the special-value rule); an
    // ordinary result outside the calendar throws DateTimeWarning code 32001.
    DateTime(const ovra::Date& date, const ovra::Time& time);
    explicit DateTime(const boost::posix_time::ptime& time);

    // Reading a text in the default form "%Y-%m-%d%T%H:%M:%S%N" (an optional time part and a
    // trailing zone), or by a format with defaults. Throws DateTimeWarning.
    explicit DateTime(const std::wstring& text);
    explicit DateTime(const wchar_t* text);
    explicit DateTime(StringView text);
    DateTime(const std::wstring& text, const std::wstring& format,
             const DateTimeDefaults& defaults);
    DateTime(StringView text, StringView format, const DateTimeDefaults& defaults);
    DateTime(const std::wstring& text, StringView format, const DateTimeDefaults& defaults);
    DateTime(const wchar_t* text, const wchar_t* format, const DateTimeDefaults& defaults);
    static DateTime FromString(StringView text);
    static DateTime FromString(const std::wstring& text);
    static DateTime FromString(const wchar_t* text);
    // A UTF-8 byte source.
    static DateTime FromString(const std::string& text);
    static DateTime FromString(BinaryStringView text);
    static DateTime FromString(StringView text, StringView format,
                               const DateTimeDefaults& defaults);
    static DateTime FromString(const std::wstring& text, StringView format,
                               const DateTimeDefaults& defaults);
    static DateTime FromString(const std::wstring& text, const std::wstring& format,
                               const DateTimeDefaults& defaults);

    static DateTime FromTicks(int64_t ticks) {
        DateTime t;
        t.ticks_ = ticks;
        return t;
    }
    static DateTime NotADateTime() { return FromTicks(detail::kNotADateTimeTicks); }
    static DateTime PosInfinity() { return FromTicks(detail::kPosInfinityTicks); }
    static DateTime NegInfinity() { return FromTicks(detail::kNegInfinityTicks); }

    // The UTC clock plus the process-wide offset; never throws (a clock that cannot be
    // converted ends the process).
    static DateTime Now() noexcept;
    static DateTime Current() noexcept { return Now(); }
    void SetToCurrent() noexcept { *this = Now(); }

    // Milliseconds since 1970-01-01 00:00 (truncating); with `utc` the process-wide offset is
    // subtracted first, turning a value of Now() back into UTC. A special value gives its raw
    // count divided by 1000.
    int64_t Timestamp(bool utc) const;

    int64_t Ticks() const { return ticks_; }

    // The date part and the time of day; specials map to the specials of the same name.
    ovra::Date GetDate() const;
    ovra::Date Date() const { return GetDate(); }
    ovra::Time GetTime() const;
    ovra::Time Time() const { return GetTime(); }

    // Calendar components. On a special value Year() and Month() give 0 and
    // DayOfWeekNumber() -1; Day() throws DateTimeWarning code 32001.
    int Year() const;
    int Month() const;
    int Day() const;
    ovra::MonthName MonthName() const;
    int DayOfWeekNumber() const;
    ovra::DayOfWeek DayOfWeek() const;

    // Time-of-day components (of a special value: of its raw count).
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

    void SetDate(const ovra::Date& date);
    void SetTime(const ovra::Time& time);
    // Date setters validate the new date (DateTimeWarning); time setters check the hour
    // (ovra::Exception) and let minutes, seconds and fractions carry over, within
    // 1400-01-01..9999-12-31 (DateTimeWarning code 32001 beyond). A failing setter leaves
    // the value unchanged.
    void SetYear(long year);
    void SetMonth(long month);
    void SetMonth(ovra::MonthName month);
    void SetDay(long day);
    void SetHour(long hour);
    void SetMinute(long minute);
    void SetSecond(long second);
    void SetMillisecond(long millisecond);
    void SetMicrosecond(long microsecond);
    void SetNanosecond(long nanosecond);

    // Infinities are valid; only not-a-date-time is not.
    bool IsValid() const { return ticks_ != detail::kNotADateTimeTicks; }
    bool IsNotValid() const { return !IsValid(); }
    bool IsPosInfinity() const { return ticks_ == detail::kPosInfinityTicks; }
    bool IsNegInfinity() const { return ticks_ == detail::kNegInfinityTicks; }
    bool IsSpecial() const { return detail::IsSpecialTicks(ticks_); }

    // Calendar shift of the date part (a month's last day stays the last day), then the time
    // part added. A special value or day count, or a result outside
    // 1400-01-01..9999-12-31, throws DateTimeWarning code 32001.
    DateTime operator+(const DateTimeDelta& delta) const;
    DateTime operator-(const DateTimeDelta& delta) const;
    DateTime& operator+=(const DateTimeDelta& delta) { return *this = *this + delta; }
    DateTime& operator-=(const DateTimeDelta& delta) { return *this = *this - delta; }
    // Whole days and the remainder (same sign).
    DateTimeDelta operator-(const DateTime& other) const;

    // Raw tick order: -infinity first, not-a-date-time after every ordinary value and before
    // +infinity.
    bool operator==(const DateTime& o) const { return ticks_ == o.ticks_; }
    bool operator!=(const DateTime& o) const { return ticks_ != o.ticks_; }
    bool operator<(const DateTime& o) const { return ticks_ < o.ticks_; }
    bool operator<=(const DateTime& o) const { return ticks_ <= o.ticks_; }
    bool operator>(const DateTime& o) const { return ticks_ > o.ticks_; }
    bool operator>=(const DateTime& o) const { return ticks_ >= o.ticks_; }

    boost::posix_time::ptime to_boost_ptime() const;
    operator boost::posix_time::ptime() const;

    // Text by pattern ("%Y-%m-%d %H:%M:%S" and the other placeholders). Special values give
    // "-infinity", "infinity" or "not-a-datetime" whatever the format.
    std::wstring ToString(StringView format) const;
    std::wstring ToString(const std::wstring& format) const;
    std::wstring ToString(const wchar_t* format) const;
    // The default text "YYYY-MM-DD HH:MM:SS[.fff|.ffffff]" written at the start of the
    // caller's buffer of `size` characters, without terminator. A buffer too small for a
    // special text throws the insufficient-buffer error, for an ordinary value the fixed
    // buffer's overflow error.
    StringView ToString(wchar_t* buffer, unsigned long size) const;
    std::wstring ToString() const;
    // The same with the short UTC offset text appended to ordinary values.
    StringView ToStringWithTimezone(wchar_t* buffer, unsigned long size) const;
    std::wstring ToStringWithTimezone() const;
    [[noreturn]] static void ThrowInsufficientBufferException();

private:
    int64_t ticks_ = detail::kNotADateTimeTicks;
};

namespace detail {

// The UTC clock plus the process-wide offset, as DateTime ticks; throws std::runtime_error
// when the clock cannot be converted.
int64_t NowTicks();

}  // namespace detail
}  // namespace ovra
