// The difference types of the date and time model:
//  ovra::TimeDelta      a duration in microseconds;
//  ovra::DateDelta      a calendar difference in years, months and days;
//  ovra::DateTimeDelta  a calendar difference plus a duration;
// and the one-unit steps they are built from.
//
//   ovra::DateTimeDelta d(ovra::steps::Hours(1), ovra::steps::Minutes(30));
//   d.TotalMinutes();                                   // 90
//   ovra::DateDelta month(ovra::steps::Months(1));      // calendar month, no day count
//
// Fields are independent: months are not normalised into years, days not into months, time
// not into days. Day counts and time parts may hold the three special values of
// base/datetime/special_value.h and follow its arithmetic; years and months wrap as 32-bit
// integers. Nothing here throws.
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace boost {
namespace posix_time {
class time_duration;
}
namespace gregorian {
class date_duration;
}
}  // namespace boost

namespace ovra {

class Time;

struct DateSteps {
    enum Kind : int32_t { Years = 0, Months = 1, Days = 2 };
};

struct DateTimeSteps {
    enum Kind : int32_t {
        Years = 0,
        Months = 1,
        Days = 2,
        Hours = 3,
        Minutes = 4,
        Seconds = 5,
        Milliseconds = 6,
        Microseconds = 7,
        Nanoseconds = 8
    };
};

// A count of one unit.
template <class KindT>
struct DateTimeDeltaStepOf {
    int64_t value = 0;
    KindT kind{};
};

using DateStep = DateTimeDeltaStepOf<DateSteps::Kind>;
using DateTimeStep = DateTimeDeltaStepOf<DateTimeSteps::Kind>;

// Step factories: ovra::steps::Days(3), ovra::steps::Milliseconds(250).
namespace steps {
inline DateTimeStep Years(int64_t n) { return {n, DateTimeSteps::Years}; }
inline DateTimeStep Months(int64_t n) { return {n, DateTimeSteps::Months}; }
inline DateTimeStep Days(int64_t n) { return {n, DateTimeSteps::Days}; }
inline DateTimeStep Hours(int64_t n) { return {n, DateTimeSteps::Hours}; }
inline DateTimeStep Minutes(int64_t n) { return {n, DateTimeSteps::Minutes}; }
inline DateTimeStep Seconds(int64_t n) { return {n, DateTimeSteps::Seconds}; }
inline DateTimeStep Milliseconds(int64_t n) { return {n, DateTimeSteps::Milliseconds}; }
inline DateTimeStep Microseconds(int64_t n) { return {n, DateTimeSteps::Microseconds}; }
inline DateTimeStep Nanoseconds(int64_t n) { return {n, DateTimeSteps::Nanoseconds}; }
}  // namespace steps

// A signed duration in microseconds; may exceed a day and may be special.
class TimeDelta {
public:
    TimeDelta() {}
    explicit TimeDelta(int64_t microseconds) : ticks_(microseconds) {}
    // The time's tick count, unchanged.
    TimeDelta(const Time& time);
    // The sum of the terms, by the special-value addition.
    TimeDelta(const TimeDelta& a, const TimeDelta& b, const TimeDelta& c = TimeDelta(),
              const TimeDelta& d = TimeDelta(), const TimeDelta& e = TimeDelta());
    TimeDelta(const TimeDelta&) = default;
    TimeDelta& operator=(const TimeDelta&) = default;

    // Truncating divisions of the tick count; nanoseconds are ticks times 1000.
    int64_t TotalHours() const;
    int64_t TotalMinutes() const;
    int64_t TotalSeconds() const;
    int64_t TotalMilliseconds() const;
    int64_t TotalMicroseconds() const { return ticks_; }
    int64_t TotalNanoseconds() const;

    bool IsSpecial() const;
    const boost::posix_time::time_duration& ref_boost_time_duration() const;
    boost::posix_time::time_duration to_boost_time_duration() const;

    // Special-aware: not-a-date-time equals only itself and is unordered.
    bool operator==(const TimeDelta& o) const { return ticks_ == o.ticks_; }
    bool operator!=(const TimeDelta& o) const { return ticks_ != o.ticks_; }
    bool operator<(const TimeDelta& o) const;
    bool operator<=(const TimeDelta& o) const;
    bool operator>(const TimeDelta& o) const { return o < *this; }
    bool operator>=(const TimeDelta& o) const { return o <= *this; }

    TimeDelta operator+(const TimeDelta& o) const;
    TimeDelta operator-(const TimeDelta& o) const;
    TimeDelta& operator+=(const TimeDelta& o) { return *this = *this + o; }
    TimeDelta& operator-=(const TimeDelta& o) { return *this = *this - o; }

private:
    int64_t ticks_ = 0;
};

// Whole years, months and days, kept apart.
class DateDelta {
public:
    DateDelta() {}
    // The field of the step's kind set to the low 32 bits of its value (sign-extended for
    // days); an unknown kind gives zero.
    DateDelta(const DateStep& step);
    // The same for the years, months and days of a date-and-time step; other kinds give zero.
    DateDelta(const DateTimeStep& step);
    // The sum of the terms: years and months as 32-bit integers, days by the special rule.
    DateDelta(const DateDelta& a, const DateDelta& b, const DateDelta& c = DateDelta(),
              const DateDelta& d = DateDelta(), const DateDelta& e = DateDelta());
    DateDelta(int years, int months, int64_t days) : years_(years), months_(months), days_(days) {}
    DateDelta(const boost::gregorian::date_duration& days);
    DateDelta(int years, int months, const boost::gregorian::date_duration& days);
    DateDelta(const DateDelta&) = default;
    DateDelta& operator=(const DateDelta&) = default;

    int Years() const { return years_; }
    int Months() const { return months_; }
    // The low 32 bits of the day count.
    int Days() const { return static_cast<int>(days_); }
    // The raw day count, special values included.
    int64_t DayCount() const { return days_; }
    // days + 30 x months + 365 x years; a special day count stays special.
    int64_t TotalDays() const;

    const boost::gregorian::date_duration& ref_boost_date_duration() const;
    boost::gregorian::date_duration to_boost_date_duration() const;

    DateDelta operator+(const DateDelta& o) const;
    DateDelta operator-(const DateDelta& o) const;
    DateDelta& operator+=(const DateDelta& o) { return *this = *this + o; }
    DateDelta& operator-=(const DateDelta& o) { return *this = *this - o; }

    // Field by field.
    bool operator==(const DateDelta& o) const;
    bool operator!=(const DateDelta& o) const { return !(*this == o); }
    // By the totals in days. When exactly one total is not-a-date-time, `<` and `<=` are
    // false and `>` and `>=` true; two such totals are equal for `<=`.
    bool operator<(const DateDelta& o) const;
    bool operator<=(const DateDelta& o) const;
    bool operator>(const DateDelta& o) const { return !(*this <= o); }
    bool operator>=(const DateDelta& o) const { return !(*this < o); }

private:
    int32_t years_ = 0;
    int32_t months_ = 0;
    int64_t days_ = 0;
};

// A calendar difference followed by a duration.
class DateTimeDelta {
public:
    DateTimeDelta() {}
    // Years, months, days from the low 32 bits of the value; hours, minutes, seconds scale
    // those low 32 bits; milliseconds and microseconds the whole value; nanoseconds are
    // divided by 1000 (truncating). An unknown kind gives zero.
    DateTimeDelta(const DateTimeStep& step);
    // Zero, then += each term in order.
    DateTimeDelta(const DateTimeDelta& a, const DateTimeDelta& b,
                  const DateTimeDelta& c = DateTimeDelta(),
                  const DateTimeDelta& d = DateTimeDelta(),
                  const DateTimeDelta& e = DateTimeDelta());
    DateTimeDelta(const DateDelta& date) : date_(date) {}
    DateTimeDelta(const TimeDelta& time) : time_(time) {}
    DateTimeDelta(const DateDelta& date, const TimeDelta& time) : date_(date), time_(time) {}
    // Whole days (truncating toward zero, also on a special's raw value) and the remainder,
    // or the special itself as the time part.
    DateTimeDelta(const boost::posix_time::time_duration& duration);
    DateTimeDelta(const boost::gregorian::date_duration& days);
    DateTimeDelta(const DateTimeDelta&) = default;
    DateTimeDelta& operator=(const DateTimeDelta&) = default;

    int Years() const { return date_.Years(); }
    int Months() const { return date_.Months(); }
    int Days() const { return date_.Days(); }
    const DateDelta& GetDateDelta() const { return date_; }
    const TimeDelta& GetTimeDelta() const { return time_; }

    // Components of the time part only, not reduced modulo a day; signs follow it.
    int Hours() const;
    int Minutes() const;
    int Seconds() const;
    int Milliseconds() const;
    int Microseconds() const;
    int64_t Nanoseconds() const;

    // The date total in days plus whole days of the time part.
    int64_t TotalDays() const;
    // By the total in microseconds: date total x 86400000000 + time (a special time part
    // gives itself).
    int64_t TotalHours() const;
    int64_t TotalMinutes() const;
    int64_t TotalSeconds() const;
    int64_t TotalMilliseconds() const;
    int64_t TotalMicroseconds() const;
    int64_t TotalNanoseconds() const;

    const boost::gregorian::date_duration& ref_boost_date_duration() const {
        return date_.ref_boost_date_duration();
    }
    boost::gregorian::date_duration to_boost_date_duration() const;
    const boost::posix_time::time_duration& ref_boost_time_duration() const;
    boost::posix_time::time_duration to_boost_time_duration() const;

    DateTimeDelta operator+(const DateTimeDelta& o) const;
    DateTimeDelta operator-(const DateTimeDelta& o) const;
    DateTimeDelta& operator+=(const DateTimeDelta& o) { return *this = *this + o; }
    DateTimeDelta& operator-=(const DateTimeDelta& o) { return *this = *this - o; }

    bool operator==(const DateTimeDelta& o) const;
    bool operator!=(const DateTimeDelta& o) const { return !(*this == o); }
    // Special-aware comparison of the totals: not-a-date-time is unordered.
    bool operator<(const DateTimeDelta& o) const;
    bool operator<=(const DateTimeDelta& o) const;
    bool operator>(const DateTimeDelta& o) const { return o < *this; }
    bool operator>=(const DateTimeDelta& o) const { return o <= *this; }

private:
    DateDelta date_;
    TimeDelta time_;
};

}  // namespace ovra
