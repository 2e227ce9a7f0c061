// Calendar periods: whole days, months, quarters and years added to a Date, and the first
// and last day of the month, quarter or year around a date.
//
//   ovra::Date d(2024, 1, 31);
//   d + ovra::period::Months(1);                                   // 2024-02-29
//   ovra::period::GetDatePeriod<ovra::period::QuartersTag>(d, 0);  // 2024-01-01..2024-03-31
//
// Unlike Date::AddMonths, the month shift only reduces the day to the target month's length:
// 2023-02-28 plus one month is 2023-03-28 here. Special dates are returned unchanged. A
// result outside 1400..9999 throws DateTimeWarning with the year-range message.
#pragma once

#include <cstdint>
#include <utility>

#include "base/datetime/date.h"

namespace ovra::period {

struct DaysTag {};
struct MonthsTag {};
struct QuartersTag {};
struct YearsTag {};

// A signed count of one calendar unit.
template <class Tag>
struct DateDelta {
    DateDelta() = default;
    explicit DateDelta(int32_t n) : count(n) {}
    int32_t count = 0;
};

using Days = DateDelta<DaysTag>;
using Months = DateDelta<MonthsTag>;
using Quarters = DateDelta<QuartersTag>;
using Years = DateDelta<YearsTag>;

template <class Tag>
Date& operator+=(Date& date, const DateDelta<Tag>& delta);
template <class Tag>
Date& operator-=(Date& date, const DateDelta<Tag>& delta);

template <class Tag>
Date operator+(const Date& date, const DateDelta<Tag>& delta) {
    Date result = date;
    return result += delta;
}
template <class Tag>
Date operator-(const Date& date, const DateDelta<Tag>& delta) {
    Date result = date;
    return result -= delta;
}

// The first and the last day of the month, quarter or year that lies `offset` units from
// the one holding the date (0 its own, 1 the next, -1 the previous); Tag is MonthsTag,
// QuartersTag or YearsTag. A special date gives (date, date).
template <class Tag>
std::pair<Date, Date> GetDatePeriod(const Date& date, int offset);

extern template Date& operator+=(Date&, const DateDelta<DaysTag>&);
extern template Date& operator+=(Date&, const DateDelta<MonthsTag>&);
extern template Date& operator+=(Date&, const DateDelta<QuartersTag>&);
extern template Date& operator+=(Date&, const DateDelta<YearsTag>&);
extern template Date& operator-=(Date&, const DateDelta<DaysTag>&);
extern template Date& operator-=(Date&, const DateDelta<MonthsTag>&);
extern template Date& operator-=(Date&, const DateDelta<QuartersTag>&);
extern template Date& operator-=(Date&, const DateDelta<YearsTag>&);
extern template std::pair<Date, Date> GetDatePeriod<MonthsTag>(const Date&, int);
extern template std::pair<Date, Date> GetDatePeriod<QuartersTag>(const Date&, int);
extern template std::pair<Date, Date> GetDatePeriod<YearsTag>(const Date&, int);

}  // namespace ovra::period
