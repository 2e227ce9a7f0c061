// ovra::Date, a calendar day of the proleptic Gregorian calendar held as its day number (the
// Julian Day Number: 1970-01-01 is 2440588), from 1400-01-01 to 9999-12-31, or one of the
// three special values.
//
//   ovra::Date d(2023, 1, 31);
//   d.AddMonths(1);                 // 2023-02-28: the last day stays the last day
//   d.ToString();                   // L"2023-02-28"
//
// Invalid components throw ovra::DateTimeWarning; calendar shifts that leave the range, or
// start from a special date, throw it with code 32001.
#pragma once

#include <cstdint>
#include <string>

#include "base/datetime/calendar_names.h"
#include "base/datetime/date_time_defaults.h"
#include "base/datetime/date_time_delta.h"
#include "base/datetime/special_value.h"
#include "base/text/allocator.h"
#include "base/text/string_view.h"

namespace boost::gregorian {
class date;
}

namespace ovra {

inline constexpr int32_t DATE_MIN_YEAR = 1400;
inline constexpr int32_t DATE_MAX_YEAR = 9999;

class Date {
public:
    // Not-a-date-time.
    Date() = default;
    // Year 1400..9999, month 1..12, day 1..the month's length; else DateTimeWarning.
    Date(int64_t year, int64_t month, int64_t day);

    // Reading a text in the default form "%Y-%m-%d", or by a format with defaults for what
    // the format does not give. Throws DateTimeWarning (or ovra::Exception for a missing
    // field without default).
    explicit Date(const std::wstring& text);
    explicit Date(const wchar_t* text);
    explicit Date(StringView text);
    Date(const std::wstring& text, const std::wstring& format, DateDefaults defaults);
    Date(StringView text, StringView format, DateDefaults defaults);
    Date(const wchar_t* text, const wchar_t* format, DateDefaults defaults);
    static Date FromString(StringView text);
    static Date FromString(const std::wstring& text);
    static Date FromString(const wchar_t* text);
    static Date FromString(StringView text, StringView format, DateDefaults defaults);
    static Date FromString(const std::wstring& text, const std::wstring& format,
                           DateDefaults defaults);

    static Date FromDayNumber(uint32_t day_number) {
        Date d;
        d.day_ = day_number;
        return d;
    }
    static Date NotADateTime() { return FromDayNumber(detail::kNotADateDay); }
    static Date PosInfinity() { return FromDayNumber(detail::kPosInfinityDay); }
    static Date NegInfinity() { return FromDayNumber(detail::kNegInfinityDay); }

    // Today in the system's local time zone (not the process-wide offset). Throws
    // std::runtime_error when the clock cannot be converted.
    static Date Current();
    static Date Now() { return Current(); }

    uint32_t DayNumber() const { return day_; }
    operator boost::gregorian::date() const;

    // Calendar components; a special date has none and throws DateTimeWarning code 32001.
    int Year() const;
    int Month() const;
    int Day() const;
    // The day number recomputed from year, month and day.
    uint32_t JulianDay() const;
    ovra::DayOfWeek DayOfWeek() const;
    // The last day of this date's month.
    Date EndOfMonth() const;

    // Replace one component; the result must be a valid date (DateTimeWarning otherwise).
    void SetYear(long year);
    void SetMonth(long month);
    void SetMonth(ovra::MonthName month);
    void SetDay(long day);

    bool IsValid() const { return day_ != detail::kNotADateDay; }
    bool IsNotValid() const { return !IsValid(); }
    bool IsPosInfinity() const { return day_ == detail::kPosInfinityDay; }
    bool IsNegInfinity() const { return day_ == detail::kNegInfinityDay; }
    bool IsSpecial() const { return detail::IsSpecialDay(day_); }

    // Shift in place by years (as 12 months), months (a month's last day stays the last
    // day), then days; the count is taken as its low 32 bits. Code 32001 DateTimeWarning
    // for a special date or a result outside 1400-01-01..9999-12-31.
    Date& AddDays(long days);
    Date& AddMonths(long months);
    Date& AddYears(long years);

    Date operator+(const DateDelta& delta) const;
    Date operator-(const DateDelta& delta) const;
    Date& operator+=(const DateDelta& delta) { return *this = *this + delta; }
    Date& operator-=(const DateDelta& delta) { return *this = *this - delta; }
    // Days between the two (special-value subtraction of the day numbers).
    DateDelta operator-(const Date& other) const;

    bool operator==(const Date& o) const { return day_ == o.day_; }
    bool operator!=(const Date& o) const { return day_ != o.day_; }
    bool operator<(const Date& o) const { return day_ < o.day_; }
    bool operator<=(const Date& o) const { return day_ <= o.day_; }
    bool operator>(const Date& o) const { return day_ > o.day_; }
    bool operator>=(const Date& o) const { return day_ >= o.day_; }

    // Writes "YYYY-MM-DD" (or "-infinity", "infinity", "not-a-datetime") into the target
    // by the writer contract and returns a view of it; T is wchar_t or char.
    template <class T>
    typename Allocator<T>::View ToString(const Allocator<T>& out) const;
    std::wstring ToString() const;
    // Text by pattern: the date at midnight formatted as a date-time.
    std::wstring ToString(const std::wstring& format) const;
    std::wstring ToString(const StringView& format) const;
    std::wstring ToString(const wchar_t* format) const;

private:
    uint32_t day_ = detail::kNotADateDay;
};

extern template Allocator<wchar_t>::View Date::ToString(const Allocator<wchar_t>&) const;
extern template Allocator<char>::View Date::ToString(const Allocator<char>&) const;

namespace detail {

// Checks year 1400..9999, month 1..12, day 1..31, then the day against the month's length,
// and returns the day number; the first failing check throws DateTimeWarning.
uint32_t MakeValidDate(int64_t year, int64_t month, int64_t day);

// The value when it lies in 0..65535; else DateTimeWarning "Выход за пределы допустимых
// значений при создании даты".
uint16_t CheckDateComponentRange(int64_t value);

// Days in the month (1..12) of the year.
int DaysInMonth(int64_t year, int64_t month);

// Shifts a day number by years, months and days (the calendar shift of Date and DateTime);
// code 32001 DateTimeWarning for a special start or count, or a result out of range.
uint32_t ShiftDate(uint32_t day_number, int64_t years, int64_t months, int64_t days);

// The range error of the calendar arithmetic: logs and throws DateTimeWarning code 32001
// "Значение даты выходит за границы допустимых значений".
[[noreturn]] void RaiseDateOutOfRange();

}  // namespace detail
}  // namespace ovra
