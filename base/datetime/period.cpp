/*
 * Moves dates by days, months, quarters or years and finds the first and last day of a period. The
 * compound operators pass their count to ShiftByUnits, which picks day or month arithmetic by tag.
 * Both kinds work on the year, month and day taken from the day number and rebuild it through
 * MakeValidDate, which checks the result.
 */
#include "base/datetime/period.h"

#include <type_traits>

#include "base/datetime/calendar.h"

namespace ovra::period {

namespace {

// The sum is formed in 64 bits, so a negative count cannot wrap the unsigned day number before the
// result is checked.
Date ShiftDays(const Date& date, int64_t count) {
    const auto ymd = detail::UncheckedYearMonthDay(static_cast<int64_t>(date.DayNumber()) + count);
    return Date::FromDayNumber(detail::MakeValidDate(ymd.year, ymd.month, ymd.day));
}

// The day stays, reduced to the target month's length (no end-of-month snapping).
Date ShiftByMonths(const Date& date, int64_t count) {
    const auto ymd = detail::UncheckedYearMonthDay(date.DayNumber());
    int64_t year = ymd.year;
    int64_t month = ymd.month + count;
    if (month > 12) {
        year += (month - 1) / 12;
        month = (month - 1) % 12 + 1;
    } else if (month < 1) {
        // Division truncates toward zero, hence the extra year back and the + 12: month 0 becomes
        // December of the previous year, month -12 December two years back.
        year += month / 12 - 1;
        month = month % 12 + 12;
    }
    int64_t day = ymd.day;
    if (year >= DATE_MIN_YEAR && year <= DATE_MAX_YEAR) {
        const int end = detail::DaysInMonth(year, month);
        if (day > end) day = end;
    }
    return Date::FromDayNumber(detail::MakeValidDate(year, month, day));
}

template <class Tag>
constexpr int64_t MonthsPerUnit() {
    if constexpr (std::is_same_v<Tag, QuartersTag>) {
        return 3;
    } else if constexpr (std::is_same_v<Tag, YearsTag>) {
        return 12;
    } else {
        return 1;
    }
}

template <class Tag>
Date ShiftByUnits(const Date& date, int64_t count) {
    if (date.IsSpecial()) return date;
    if constexpr (std::is_same_v<Tag, DaysTag>) {
        return ShiftDays(date, count);
    } else {
        return ShiftByMonths(date, count * MonthsPerUnit<Tag>());
    }
}

}  // namespace

template <class Tag>
Date& operator+=(Date& date, const DateDelta<Tag>& delta) {
    return date = ShiftByUnits<Tag>(date, delta.count);
}

template <class Tag>
Date& operator-=(Date& date, const DateDelta<Tag>& delta) {
    // Widened before negating, since the smallest int32 has no positive counterpart in 32 bits.
    return date = ShiftByUnits<Tag>(date, -int64_t{delta.count});
}

template <class Tag>
std::pair<Date, Date> GetDatePeriod(const Date& date, int offset) {
    if (date.IsSpecial()) return {date, date};
    constexpr int64_t unit = MonthsPerUnit<Tag>();
    const Date shifted = ShiftByMonths(date, unit * offset);
    const auto ymd = detail::UncheckedYearMonthDay(shifted.DayNumber());
    int64_t first_month = ymd.month;
    if constexpr (std::is_same_v<Tag, QuartersTag>) {
        // Integer division drops to the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 =
        // 7.
        first_month = (first_month - 1) / 3 * 3 + 1;
    } else if constexpr (std::is_same_v<Tag, YearsTag>) {
        first_month = 1;
    }
    const Date start = Date::FromDayNumber(detail::MakeValidDate(ymd.year, first_month, 1));
    // One unit on and one day back needs no month lengths: 2024-02-01 goes to 2024-03-01, then to
    // 2024-02-29.
    const Date end = ShiftDays(ShiftByMonths(start, unit), -1);
    return {start, end};
}

// The template bodies are visible only here, so a tag used by other sources needs its
// instantiation in this list.
template Date& operator+=(Date&, const DateDelta<DaysTag>&);
template Date& operator+=(Date&, const DateDelta<MonthsTag>&);
template Date& operator+=(Date&, const DateDelta<QuartersTag>&);
template Date& operator+=(Date&, const DateDelta<YearsTag>&);
template Date& operator-=(Date&, const DateDelta<DaysTag>&);
template Date& operator-=(Date&, const DateDelta<MonthsTag>&);
template Date& operator-=(Date&, const DateDelta<QuartersTag>&);
template Date& operator-=(Date&, const DateDelta<YearsTag>&);
template std::pair<Date, Date> GetDatePeriod<MonthsTag>(const Date&, int);
template std::pair<Date, Date> GetDatePeriod<QuartersTag>(const Date&, int);
template std::pair<Date, Date> GetDatePeriod<YearsTag>(const Date&, int);

}  // namespace ovra::period
