#include "base/datetime/calendar.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include "base/datetime/date_time_warning.h"
#include "base/text/translation.h"

namespace ovra::detail {

YearMonthDay ToYearMonthDay(uint32_t day_number) {
    // Checked here rather than by boost, whose bad_year callers of this library do not
    // expect; a component reader is no place for a log record, so nothing is logged.
    if (day_number < kMinDayNumber || day_number > kMaxDayNumber)
        throw DateTimeWarning(32001, kDateOutOfRangeText, rk(kDateOutOfRangeText));
    const auto ymd = boost::gregorian::gregorian_calendar::from_day_number(day_number);
    return {ymd.year, ymd.month, ymd.day};
}

YearMonthDay UncheckedYearMonthDay(int64_t day_number) {
    const int64_t a = day_number + 32044;
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t c = a - 146097 * b / 4;
    const int64_t d = (4 * c + 3) / 1461;
    const int64_t e = c - 1461 * d / 4;
    const int64_t m = (5 * e + 2) / 153;
    return {static_cast<int>(100 * b + d - 4800 + m / 10), static_cast<int>(m + 3 - 12 * (m / 10)),
            static_cast<int>(e - (153 * m + 2) / 5 + 1)};
}

uint32_t DayNumberOf(int64_t year, int64_t month, int64_t day) {
    const int64_t a = (14 - month) / 12;
    const int64_t y = year + 4800 - a;
    const int64_t m = month + 12 * a - 3;
    return static_cast<uint32_t>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 -
                                 32045);
}

}  // namespace ovra::detail
