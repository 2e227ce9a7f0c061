/*
 * Does the arithmetic, unit conversion and comparison of durations, calendar differences and the
 * two combined. A step fills one field, and sums then go field by field, with no carry from time
 * into days or from days into months. Day and microsecond counts go through the special-value
 * helpers, while years and months wrap as 32-bit integers. Ordering of calendar and combined
 * differences, unlike their equality, first reduces the fields to one total, with a month counted
 * as 30 days and a year as 365.
 */
#include "base/datetime/date_time_delta.h"

#include <type_traits>

#include "base/datetime/boost_conversions.h"
#include "base/datetime/special_value.h"
#include "base/datetime/time.h"

namespace ovra {

using detail::kMicrosPerDay;
using detail::kMicrosPerHour;
using detail::kMicrosPerMinute;
using detail::kMicrosPerSecond;
using detail::kNotADateTimeTicks;

// The day count and the time part are stored as boost's durations store them (one 64-bit
// count with the same special values), which lets the ref_ accessors hand them out.
static_assert(sizeof(boost::gregorian::date_duration) == sizeof(int64_t));
static_assert(sizeof(boost::posix_time::time_duration) == sizeof(int64_t));
static_assert(std::is_standard_layout_v<boost::posix_time::time_duration>);

// ---- TimeDelta ----

TimeDelta::TimeDelta(const Time& time) : ticks_(time.TotalMicroseconds()) {}

// Folds the terms into the initial zero count from left to right; omitted arguments are zero
// durations.
TimeDelta::TimeDelta(const TimeDelta& a, const TimeDelta& b, const TimeDelta& c, const TimeDelta& d,
                     const TimeDelta& e) {
    for (const TimeDelta* t : {&a, &b, &c, &d, &e}) ticks_ = detail::SpecialAdd(ticks_, t->ticks_);
}

// Division truncates toward zero, so -90 minutes give -1 hour, not -2. A special value is not
// singled out: its raw count is divided like any other.
int64_t TimeDelta::TotalHours() const { return ticks_ / kMicrosPerHour; }
int64_t TimeDelta::TotalMinutes() const { return ticks_ / kMicrosPerMinute; }
int64_t TimeDelta::TotalSeconds() const { return ticks_ / kMicrosPerSecond; }
int64_t TimeDelta::TotalMilliseconds() const { return ticks_ / 1000; }
// The product no longer fits 64 bits once the count passes about 9.2e15 microseconds, roughly 292
// years, hence the helper instead of a plain multiplication.
int64_t TimeDelta::TotalNanoseconds() const { return detail::WrapMul(ticks_, 1000); }

bool TimeDelta::IsSpecial() const { return detail::IsSpecialTicks(ticks_); }

// The reference points at this object's own count, so it must not outlive the object and shows
// later changes to it. Use to_boost_time_duration() for an independent value.
const boost::posix_time::time_duration& TimeDelta::ref_boost_time_duration() const {
    return *static_cast<const boost::posix_time::time_duration*>(static_cast<const void*>(&ticks_));
}

boost::posix_time::time_duration TimeDelta::to_boost_time_duration() const {
    return detail::ToBoostDuration(ticks_);
}

bool TimeDelta::operator<(const TimeDelta& o) const {
    return detail::UnorderedLess(ticks_, o.ticks_);
}
bool TimeDelta::operator<=(const TimeDelta& o) const {
    return detail::UnorderedLessEqual(ticks_, o.ticks_);
}

TimeDelta TimeDelta::operator+(const TimeDelta& o) const {
    return TimeDelta(detail::SpecialAdd(ticks_, o.ticks_));
}
TimeDelta TimeDelta::operator-(const TimeDelta& o) const {
    return TimeDelta(detail::SpecialSub(ticks_, o.ticks_));
}

// ---- DateDelta ----

namespace {

// Adding as unsigned avoids the undefined behaviour of signed overflow: 2147483647 + 1 gives
// -2147483648.
int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

DateDelta::DateDelta(const DateStep& step) {
    // The upper half of the value is dropped, so a step of 4294967297 counts as 1.
    const int32_t low = static_cast<int32_t>(step.value);
    switch (step.kind) {
        case DateSteps::Years:
            years_ = low;
            break;
        case DateSteps::Months:
            months_ = low;
            break;
        case DateSteps::Days:
            days_ = low;
            break;
    }
}

// The cast relies on both enums numbering years, months and days 0, 1 and 2; renumbering one of
// them would put values in the wrong field. Hours and smaller units become zero days.
DateDelta::DateDelta(const DateTimeStep& step)
    : DateDelta(step.kind <= DateTimeSteps::Days
                    ? DateStep{step.value, static_cast<DateSteps::Kind>(step.kind)}
                    : DateStep{0, DateSteps::Days}) {}

DateDelta::DateDelta(const DateDelta& a, const DateDelta& b, const DateDelta& c, const DateDelta& d,
                     const DateDelta& e) {
    for (const DateDelta* t : {&a, &b, &c, &d, &e}) *this += *t;
}

DateDelta::DateDelta(const boost::gregorian::date_duration& days)
    : days_(detail::FromBoostDays(days)) {}

DateDelta::DateDelta(int years, int months, const boost::gregorian::date_duration& days)
    : years_(years), months_(months), days_(detail::FromBoostDays(days)) {}

// One year, two months and three days give 365 + 60 + 3 = 428. The special test comes first,
// because adding months or years to a special's raw count would turn it into another number. The
// products are widened to 64 bits before multiplying.
int64_t DateDelta::TotalDays() const {
    if (detail::IsSpecialTicks(days_)) return days_;
    return detail::WrapAdd(detail::WrapAdd(days_, 30 * int64_t{months_}), 365 * int64_t{years_});
}

const boost::gregorian::date_duration& DateDelta::ref_boost_date_duration() const {
    return *static_cast<const boost::gregorian::date_duration*>(static_cast<const void*>(&days_));
}

boost::gregorian::date_duration DateDelta::to_boost_date_duration() const {
    return detail::ToBoostDays(days_);
}

// Years and months are added even when a day count is special.
DateDelta DateDelta::operator+(const DateDelta& o) const {
    return DateDelta(Add32(years_, o.years_), Add32(months_, o.months_),
                     detail::SpecialAdd(days_, o.days_));
}

DateDelta DateDelta::operator-(const DateDelta& o) const {
    return DateDelta(Sub32(years_, o.years_), Sub32(months_, o.months_),
                     detail::SpecialSub(days_, o.days_));
}

// One month and 30 days are unequal here, yet both `<=` and `>=` hold between them, since those
// compare totals of 30.
bool DateDelta::operator==(const DateDelta& o) const {
    return days_ == o.days_ && months_ == o.months_ && years_ == o.years_;
}

bool DateDelta::operator<(const DateDelta& o) const {
    return detail::UnorderedLess(TotalDays(), o.TotalDays());
}

bool DateDelta::operator<=(const DateDelta& o) const {
    const int64_t a = TotalDays();
    const int64_t b = o.TotalDays();
    // The raw equality also makes two not-a-date-time totals compare as equal. Without it
    // operator>, the negation of this result, would be true for them.
    return detail::UnorderedLess(a, b) || a == b;
}

// ---- DateTimeDelta ----

DateTimeDelta::DateTimeDelta(const DateTimeStep& step) {
    // Held in 64 bits so the scaling below cannot overflow: even 2147483648 hours in magnitude
    // make about 7.7e18 microseconds, under the limit of about 9.2e18.
    const int64_t low = static_cast<int32_t>(step.value);
    switch (step.kind) {
        case DateTimeSteps::Years:
        case DateTimeSteps::Months:
        case DateTimeSteps::Days:
            date_ = DateDelta(step);
            break;
        case DateTimeSteps::Hours:
            time_ = TimeDelta(low * kMicrosPerHour);
            break;
        case DateTimeSteps::Minutes:
            time_ = TimeDelta(low * kMicrosPerMinute);
            break;
        case DateTimeSteps::Seconds:
            time_ = TimeDelta(low * kMicrosPerSecond);
            break;
        case DateTimeSteps::Milliseconds:
            // The whole 64-bit value is scaled here, so unlike the cases above the product can
            // overflow.
            time_ = TimeDelta(detail::WrapMul(step.value, 1000));
            break;
        case DateTimeSteps::Microseconds:
            time_ = TimeDelta(step.value);
            break;
        case DateTimeSteps::Nanoseconds:
            // Truncates toward zero: 1999 nanoseconds become 1 microsecond, and anything shorter
            // than 1000 becomes zero.
            time_ = TimeDelta(step.value / 1000);
            break;
    }
}

DateTimeDelta::DateTimeDelta(const DateTimeDelta& a, const DateTimeDelta& b, const DateTimeDelta& c,
                             const DateTimeDelta& d, const DateTimeDelta& e) {
    for (const DateTimeDelta* t : {&a, &b, &c, &d, &e}) *this += *t;
}

DateTimeDelta::DateTimeDelta(const boost::posix_time::time_duration& duration) {
    const int64_t ticks = detail::FromBoostDuration(duration);
    // 25 hours split into 1 day and 3600000000 microseconds; -25 hours into -1 day and
    // -3600000000, both parts keeping the sign.
    date_ = DateDelta(0, 0, ticks / kMicrosPerDay);
    // A remainder would lose the special value, so the time part keeps it whole.
    // TotalMicroseconds() tests that part first and then ignores the day count.
    time_ = TimeDelta(detail::IsSpecialTicks(ticks) ? ticks : ticks % kMicrosPerDay);
}

DateTimeDelta::DateTimeDelta(const boost::gregorian::date_duration& days) : date_(days) {}

// Not limited to 23: a time part of 30 hours gives 30, and the date part is left out.
int DateTimeDelta::Hours() const {
    return static_cast<int>(time_.TotalMicroseconds() / kMicrosPerHour);
}

// Takes the whole hours out of the total minutes: 90 minutes give 90 - 60 = 30, and -90 give -30.
int DateTimeDelta::Minutes() const {
    const int64_t t = time_.TotalMicroseconds();
    return static_cast<int>(t / kMicrosPerMinute - int64_t{Hours()} * 60);
}

int DateTimeDelta::Seconds() const {
    const int64_t t = time_.TotalMicroseconds();
    return static_cast<int>(t / kMicrosPerSecond - t / kMicrosPerMinute * 60);
}

int DateTimeDelta::Milliseconds() const { return Microseconds() / 1000; }

// The full fraction of the second, milliseconds included: 1.2505 seconds give 250500 here and 250
// from Milliseconds(). The two overlap and must not be added together.
int DateTimeDelta::Microseconds() const {
    return static_cast<int>(time_.TotalMicroseconds() % kMicrosPerSecond);
}

int64_t DateTimeDelta::Nanoseconds() const { return int64_t{Microseconds()} * 1000; }

// The time part is truncated before the days are added, so one day and minus one hour give 1,
// although TotalHours() is 23.
int64_t DateTimeDelta::TotalDays() const {
    return detail::WrapAdd(date_.TotalDays(), time_.TotalMicroseconds() / kMicrosPerDay);
}

// A special time part is returned before the date total is used, as arithmetic on its raw count
// would destroy it. The other totals, except TotalDays(), derive from this one.
int64_t DateTimeDelta::TotalMicroseconds() const {
    const int64_t t = time_.TotalMicroseconds();
    if (detail::IsSpecialTicks(t)) return t;
    return detail::WrapAdd(detail::WrapMul(date_.TotalDays(), kMicrosPerDay), t);
}

int64_t DateTimeDelta::TotalHours() const { return TotalMicroseconds() / kMicrosPerHour; }
int64_t DateTimeDelta::TotalMinutes() const { return TotalMicroseconds() / kMicrosPerMinute; }
int64_t DateTimeDelta::TotalSeconds() const { return TotalMicroseconds() / kMicrosPerSecond; }
int64_t DateTimeDelta::TotalMilliseconds() const { return TotalMicroseconds() / 1000; }
int64_t DateTimeDelta::TotalNanoseconds() const {
    return detail::WrapMul(TotalMicroseconds(), 1000);
}

boost::gregorian::date_duration DateTimeDelta::to_boost_date_duration() const {
    return date_.to_boost_date_duration();
}

const boost::posix_time::time_duration& DateTimeDelta::ref_boost_time_duration() const {
    return time_.ref_boost_time_duration();
}

boost::posix_time::time_duration DateTimeDelta::to_boost_time_duration() const {
    return time_.to_boost_time_duration();
}

// The parts are added separately: 23 hours plus 2 hours stay a 25-hour time part with zero days.
DateTimeDelta DateTimeDelta::operator+(const DateTimeDelta& o) const {
    return DateTimeDelta(date_ + o.date_, time_ + o.time_);
}

DateTimeDelta DateTimeDelta::operator-(const DateTimeDelta& o) const {
    return DateTimeDelta(date_ - o.date_, time_ - o.time_);
}

// Compares the parts, not the totals, so one day differs from 24 hours although both total
// 86400000000 microseconds.
bool DateTimeDelta::operator==(const DateTimeDelta& o) const {
    return date_ == o.date_ && time_ == o.time_;
}

bool DateTimeDelta::operator<(const DateTimeDelta& o) const {
    return detail::UnorderedLess(TotalMicroseconds(), o.TotalMicroseconds());
}

// Unlike the calendar difference's `<=`, this is false when both totals are not-a-date-time.
// operator>= swaps the operands instead of negating, so it is false then too.
bool DateTimeDelta::operator<=(const DateTimeDelta& o) const {
    return detail::UnorderedLessEqual(TotalMicroseconds(), o.TotalMicroseconds());
}

}  // namespace ovra
