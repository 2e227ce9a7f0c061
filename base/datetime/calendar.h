// Calendar conversions shared by the date and time code of this folder: day numbers (the
// Julian Day Number) to and from year, month and day, leap years and days of the week.
// Internal to the base library.
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// Day numbers of 1400-01-01 and 9999-12-31.
inline constexpr int64_t kMinDayNumber = 2232400;
inline constexpr int64_t kMaxDayNumber = 5373484;

struct YearMonthDay {
    int year;
    int month;
    int day;
};

// Text of the calendar's range error (DateTimeWarning code 32001).
inline constexpr wchar_t kDateOutOfRangeText[] =
    L"Значение даты выходит за границы допустимых значений";

// Year, month and day of a day number; a special day number or one outside
// 1400-01-01..9999-12-31 throws the calendar's range error without logging it.
YearMonthDay ToYearMonthDay(uint32_t day_number);

// Year, month and day of any day number, without a range check (for shifts whose result
// is validated afterwards).
YearMonthDay UncheckedYearMonthDay(int64_t day_number);

// The day number of (year, month, day) by the Gregorian formula; nothing is checked.
uint32_t DayNumberOf(int64_t year, int64_t month, int64_t day);

constexpr bool IsLeapYear(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// 0 (Sunday) to 6 (Saturday) of an ordinary day number.
constexpr int DayOfWeekOf(uint32_t day_number) { return static_cast<int>((day_number + 1) % 7); }

}  // namespace ovra::detail
