/*
 * Validates calendar components and does date arithmetic on day numbers. The component readers and
 * setters split the day number into year, month and day; setters then rebuild it through
 * MakeValidDate, while shifts go through ShiftDate. A new day number is complete before it is
 * stored, so a call that throws leaves the date as it was. Special dates have no components and
 * cannot be shifted, but two dates can be subtracted even when special.
 */
#include "base/datetime/date.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <ctime>
#include <stdexcept>
#include <string>

#include "base/datetime/calendar.h"
#include "base/datetime/date_time_warning.h"

namespace ovra {

namespace detail {

namespace {

[[noreturn]] void ThrowComponentError(const wchar_t* what, int64_t value, int64_t low,
                                      int64_t high) {
    throw DateTimeWarning(std::wstring(L"Значение ") + what + L" " + std::to_wstring(value) +
                          L" выходит за границы диапазона [" + std::to_wstring(low) + L".." +
                          std::to_wstring(high) + L"]");
}

// The month rule of a calendar shift: the day stays, reduced to the target month's length,
// and a month's last day stays the last day. Throws the range error for a special start or
// a year that leaves the calendar.
uint32_t ShiftMonths(uint32_t day_number, int64_t months) {
    const YearMonthDay ymd = ToYearMonthDay(day_number);
    // Months count from 0 here so that division separates the years. It cuts towards zero, so a
    // negative remainder is corrected below: January 2023 less one month gives total -1, then
    // month 11 of 2022, which is December.
    const int64_t total = static_cast<int64_t>(ymd.month) - 1 + months;
    int64_t year = ymd.year + total / 12;
    int64_t month = total % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    ++month;
    // DayNumberOf checks nothing, so the year has to be refused before it is called.
    if (year < DATE_MIN_YEAR || year > DATE_MAX_YEAR) RaiseDateOutOfRange();
    const int end = DaysInMonth(year, month);
    // 2023-02-28 is a last day, so a month later is 2023-03-31; 2024-02-28 is not, and gives
    // 2024-03-28.
    const bool was_last = ymd.day == DaysInMonth(ymd.year, ymd.month);
    const int64_t day = was_last || ymd.day > end ? end : ymd.day;
    return DayNumberOf(year, month, day);
}

}  // namespace

uint16_t CheckDateComponentRange(int64_t value) {
    // As unsigned, a negative value becomes huge, so one comparison refuses both sides of the
    // range.
    if (static_cast<uint64_t>(value) < 65536u) return static_cast<uint16_t>(value);
    throw DateTimeWarning(std::wstring(L"Выход за пределы допустимых значений при создании даты"));
}

int DaysInMonth(int64_t year, int64_t month) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return IsLeapYear(year) ? 29 : 28;
        default:
            return 31;
    }
}

uint32_t MakeValidDate(int64_t year, int64_t month, int64_t day) {
    if (year < DATE_MIN_YEAR || year > DATE_MAX_YEAR)
        ThrowComponentError(L"года", year, DATE_MIN_YEAR, DATE_MAX_YEAR);
    if (month < 1 || month > 12) ThrowComponentError(L"месяца", month, 1, 12);
    if (day < 1 || day > 31) ThrowComponentError(L"дня", day, 1, 31);
    // DaysInMonth answers 31 for an invalid month, so the month is checked earlier. For 2023-02-29
    // the day passes the 1..31 check and fails here against 28.
    if (day > DaysInMonth(year, month)) {
        throw DateTimeWarning(L"Некорректный день " + std::to_wstring(static_cast<uint16_t>(day)) +
                              L" для месяца " + std::to_wstring(static_cast<uint16_t>(month)) +
                              L" года " + std::to_wstring(static_cast<uint16_t>(year)));
    }
    return DayNumberOf(year, month, day);
}

uint32_t ShiftDate(uint32_t day_number, int64_t years, int64_t months, int64_t days) {
    if (day_number < kMinDayNumber || day_number > kMaxDayNumber) RaiseDateOutOfRange();
    // Years and months are two separate steps, and merging them would change results: 2024-02-28
    // plus a year is 2025-02-28, now a last day, so one more month gives 2025-03-31, where 13
    // months at once would give 2025-03-28. The date must also stay within the calendar after each
    // step.
    uint32_t d = ShiftMonths(day_number, years * 12);
    d = ShiftMonths(d, months);
    const int64_t shifted = SpecialAdd(d, days);
    if (IsSpecialTicks(shifted) || shifted < kMinDayNumber || shifted > kMaxDayNumber)
        RaiseDateOutOfRange();
    return static_cast<uint32_t>(shifted);
}

void RaiseDateOutOfRange() { RaiseDateTimeWarning(kDateOutOfRangeText); }

}  // namespace detail

Date::Date(int64_t year, int64_t month, int64_t day)
    : day_(detail::MakeValidDate(year, month, day)) {}

Date Date::Current() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        throw std::runtime_error("could not convert calendar time to local time");
    // The C library counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    return FromDayNumber(
        detail::DayNumberOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

Date::operator boost::gregorian::date() const { return boost::gregorian::date(day_); }

int Date::Year() const { return detail::ToYearMonthDay(day_).year; }
int Date::Month() const { return detail::ToYearMonthDay(day_).month; }
int Date::Day() const { return detail::ToYearMonthDay(day_).day; }

uint32_t Date::JulianDay() const {
    const auto ymd = detail::ToYearMonthDay(day_);
    return detail::DayNumberOf(ymd.year, ymd.month, ymd.day);
}

ovra::DayOfWeek Date::DayOfWeek() const {
    detail::ToYearMonthDay(day_);  // a special date throws here
    return ovra::DayOfWeek(detail::DayOfWeekOf(day_));
}

Date Date::EndOfMonth() const {
    const auto ymd = detail::ToYearMonthDay(day_);
    return FromDayNumber(
        detail::MakeValidDate(ymd.year, ymd.month, detail::DaysInMonth(ymd.year, ymd.month)));
}

void Date::SetYear(long year) {
    const auto ymd = detail::ToYearMonthDay(day_);
    // The day is not reduced to fit: 2024-02-29 set to 2023 throws, while AddYears(-1) gives
    // 2023-02-28.
    day_ = detail::MakeValidDate(year, ymd.month, ymd.day);
}

void Date::SetMonth(long month) {
    const auto ymd = detail::ToYearMonthDay(day_);
    day_ = detail::MakeValidDate(ymd.year, month, ymd.day);
}

// An invalid month arrives as a number outside 1..12 and is refused by the month check.
void Date::SetMonth(ovra::MonthName month) { SetMonth(static_cast<long>(month.ToIntValue())); }

void Date::SetDay(long day) {
    const auto ymd = detail::ToYearMonthDay(day_);
    day_ = detail::MakeValidDate(ymd.year, ymd.month, day);
}

Date& Date::AddDays(long days) {
    day_ = detail::ShiftDate(day_, 0, 0, static_cast<int32_t>(days));
    return *this;
}

Date& Date::AddMonths(long months) {
    day_ = detail::ShiftDate(day_, 0, static_cast<int32_t>(months), 0);
    return *this;
}

Date& Date::AddYears(long years) {
    day_ = detail::ShiftDate(day_, static_cast<int32_t>(years), 0, 0);
    return *this;
}

Date Date::operator+(const DateDelta& delta) const {
    return FromDayNumber(detail::ShiftDate(day_, delta.Years(), delta.Months(), delta.DayCount()));
}

Date Date::operator-(const DateDelta& delta) const {
    // Widened before the sign changes, since the lowest 32-bit value has no 32-bit negation.
    return FromDayNumber(detail::ShiftDate(day_, -int64_t{delta.Years()}, -int64_t{delta.Months()},
                                           detail::SpecialNegate(delta.DayCount())));
}

DateDelta Date::operator-(const Date& other) const {
    // Day numbers are unsigned, so they are subtracted in a signed 64-bit form; an earlier date
    // minus a later one gives a negative count.
    return DateDelta(
        0, 0,
        detail::SpecialSub(detail::DayToTicksSpecial(day_), detail::DayToTicksSpecial(other.day_)));
}

}  // namespace ovra
