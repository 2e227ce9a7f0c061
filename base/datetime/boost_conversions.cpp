/*
 * Converts the 64-bit tick and day counts to Boost's durations and times and back. The counts
 * reserve some values for the infinities and "not a date", so each conversion sorts these out
 * before doing arithmetic, which would turn them into ordinary dates.
 */
#include "base/datetime/boost_conversions.h"

#include "base/datetime/calendar.h"
#include "base/datetime/special_value.h"

namespace ovra::detail {

namespace {

// Expects a special value: whatever is not one of the infinities becomes not_a_date_time.
boost::date_time::special_values ToBoostSpecial(int64_t v) {
    if (v == kPosInfinityTicks) return boost::date_time::pos_infin;
    if (v == kNegInfinityTicks) return boost::date_time::neg_infin;
    return boost::date_time::not_a_date_time;
}

template <class T>
int64_t FromBoostSpecial(const T& value) {
    if (value.is_pos_infinity()) return kPosInfinityTicks;
    if (value.is_neg_infinity()) return kNegInfinityTicks;
    return kNotADateTimeTicks;
}

// Chosen over the template for day counts, and asks the underlying representation instead.
int64_t FromBoostSpecial(const boost::gregorian::date_duration& value) {
    return FromBoostSpecial(value.get_rep());
}

}  // namespace

boost::posix_time::time_duration ToBoostDuration(int64_t ticks) {
    if (IsSpecialTicks(ticks)) return boost::posix_time::time_duration(ToBoostSpecial(ticks));
    // The count goes in as fractional seconds, so a Boost tick must be a microsecond.
    return boost::posix_time::time_duration(0, 0, 0, ticks);
}

int64_t FromBoostDuration(const boost::posix_time::time_duration& duration) {
    if (duration.is_special()) return FromBoostSpecial(duration);
    return duration.ticks();
}

boost::gregorian::date_duration ToBoostDays(int64_t days) {
    if (IsSpecialTicks(days)) return boost::gregorian::date_duration(ToBoostSpecial(days));
    return boost::gregorian::date_duration(days);
}

int64_t FromBoostDays(const boost::gregorian::date_duration& days) {
    if (days.is_special()) return FromBoostSpecial(days);
    return days.days();
}

boost::posix_time::ptime ToBoostTime(int64_t ticks) {
    if (IsSpecialTicks(ticks)) return boost::posix_time::ptime(ToBoostSpecial(ticks));
    // Needs a count that is not negative, as the day number is unsigned. One microsecond into day
    // d splits into d and 1.
    return boost::posix_time::ptime(
        boost::gregorian::date(static_cast<uint32_t>(ticks / kMicrosPerDay)),
        ToBoostDuration(ticks % kMicrosPerDay));
}

int64_t FromBoostTime(const boost::posix_time::ptime& time) {
    if (time.is_special()) return FromBoostSpecial(time);
    // Measured from a fixed day rather than through date(), which throws boost's bad_year
    // for a time of day that carries the value past the calendar.
    static const boost::posix_time::ptime kFirstDay(boost::gregorian::date(1400, 1, 1));
    // Adds back the days before 1400-01-01, so day d gives d again.
    return (time - kFirstDay).ticks() + kMinDayNumber * kMicrosPerDay;
}

}  // namespace ovra::detail
