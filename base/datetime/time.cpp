/*
 * Implements the time of day as one signed microsecond count. The getters derive hour, minute,
 * second and fraction from that count by division, and the setters read the other fields back
 * through them and rebuild the count with ComposeTimeTicks. Adding or subtracting a delta works on
 * the raw count with the special-value arithmetic, then CorrectHour brings an hour outside 0..23
 * back into the day.
 */
#include "base/datetime/time.h"

#include "base/datetime/boost_conversions.h"
#include "base/datetime/date_time.h"
#include "base/text/exception.h"
#include "base/text/translation.h"

namespace ovra {

namespace detail {

void CheckHourRange(int64_t hour) {
    // The unsigned cast turns a negative hour into a huge number, so one comparison covers both
    // ends of 0..23.
    if (static_cast<uint64_t>(hour) <= 23u) return;
    throw Exception(L"Задано неверное время",
                    rk(L"Задано неверное время, час задан числом ") + std::to_wstring(hour));
}

int64_t ComposeTimeTicks(int64_t hour, int64_t minute, int64_t second, int64_t microsecond) {
    // Magnitudes are taken as unsigned so that the most negative component has one too; a
    // sum that overflows or reaches the special values throws the range error.
    const auto magnitude = [](int64_t v) {
        return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    };
    uint64_t hours_part = 0, minutes_part = 0, seconds = 0, ticks = 0;
    if (__builtin_mul_overflow(magnitude(hour), uint64_t{3600}, &hours_part) ||
        __builtin_mul_overflow(magnitude(minute), uint64_t{60}, &minutes_part) ||
        __builtin_add_overflow(hours_part, minutes_part, &seconds) ||
        __builtin_add_overflow(seconds, magnitude(second), &seconds) ||
        __builtin_mul_overflow(seconds, static_cast<uint64_t>(kMicrosPerSecond), &ticks) ||
        __builtin_add_overflow(ticks, magnitude(microsecond), &ticks) ||
        ticks >= static_cast<uint64_t>(kNotADateTimeTicks))
        RaiseDateOutOfRange();
    // One negative component makes the whole result negative, and the magnitudes still add up:
    // hour 1 with minute -30 gives minus 90 minutes, not plus 30.
    const bool negative = hour < 0 || minute < 0 || second < 0 || microsecond < 0;
    return negative ? -static_cast<int64_t>(ticks) : static_cast<int64_t>(ticks);
}

int64_t MillisecondTicks(int64_t milliseconds) {
    int64_t ticks = 0;
    if (__builtin_mul_overflow(milliseconds, int64_t{1000}, &ticks)) RaiseDateOutOfRange();
    return ticks;
}

Time MakeValidTime(int64_t hour, int64_t minute, int64_t second, int64_t nanosecond) {
    // Composing first means an overflowing hour raises the range error, while hour 24 passes here
    // and fails the hour check. Minutes and seconds may carry: 1 h 90 min becomes 02:30.
    // Nanoseconds below a whole microsecond are dropped.
    const int64_t ticks = ComposeTimeTicks(hour, minute, second, nanosecond / 1000);
    CheckHourRange(hour);
    return Time::FromTicks(ticks);
}

}  // namespace detail

FractionalSeconds::FractionalSeconds(int64_t value, FractionalSteps::Kind kind)
    : microseconds_(kind == FractionalSteps::Milliseconds   ? detail::MillisecondTicks(value)
                    : kind == FractionalSteps::Microseconds ? value
                                                            : value / 1000) {}

Time Time::Now() {
    const int64_t now = detail::NowTicks();
    // The remainder below would turn a special count into an ordinary time of day.
    if (detail::IsSpecialTicks(now)) return FromTicks(now);
    return FromTicks(now % detail::kMicrosPerDay);
}

const Time& Time::Midnight() {
    static const Time midnight;
    return midnight;
}

int Time::Hour() const { return static_cast<int>(ticks_ / detail::kMicrosPerHour); }

int Time::Minute() const {
    // Whole minutes less those in whole hours: at 03:25 this is 205 - 180 = 25.
    return static_cast<int>(ticks_ / detail::kMicrosPerMinute -
                            ticks_ / detail::kMicrosPerHour * 60);
}

int Time::Second() const {
    return static_cast<int>(ticks_ / detail::kMicrosPerSecond -
                            ticks_ / detail::kMicrosPerMinute * 60);
}

int Time::Millisecond() const { return Microsecond() / 1000; }

// The entire fraction of the second, milliseconds included: for 1.234567 s this gives 234567 and
// Millisecond gives 234.
int Time::Microsecond() const { return static_cast<int>(ticks_ % detail::kMicrosPerSecond); }

void Time::SetHour(long hour) {
    detail::CheckHourRange(hour);
    // The count is assigned last, so a throwing check or composition leaves the old value in
    // place.
    ticks_ = detail::ComposeTimeTicks(hour, Minute(), Second(), Microsecond());
}

void Time::SetMinute(long minute) {
    // The current hour is checked because a special count would otherwise be recomposed as if it
    // were a time. The new minute has no limit of its own: 75 set on 10:15 gives 11:15.
    detail::CheckHourRange(Hour());
    ticks_ = detail::ComposeTimeTicks(Hour(), minute, Second(), Microsecond());
}

void Time::SetSecond(long second) {
    detail::CheckHourRange(Hour());
    ticks_ = detail::ComposeTimeTicks(Hour(), Minute(), second, Microsecond());
}

void Time::SetMillisecond(long millisecond) {
    // Replaces the whole fraction, so microseconds set earlier are lost.
    SetMicrosecond(detail::MillisecondTicks(millisecond));
}

void Time::SetMicrosecond(long microsecond) {
    detail::CheckHourRange(Hour());
    ticks_ = detail::ComposeTimeTicks(Hour(), Minute(), Second(), microsecond);
}

void Time::SetNanosecond(long nanosecond) { SetMicrosecond(nanosecond / 1000); }

void Time::CorrectHour() {
    // A special value has no hour to correct; recomposing its raw count would turn it into
    // an arbitrary time of day.
    if (IsSpecial()) return;
    int64_t hour = ticks_ / detail::kMicrosPerHour;
    if (hour >= 0 && hour <= 23) return;
    // With 23:30 plus two hours the count holds 25:30; the hour becomes 1 and the kept minutes
    // give 01:30.
    hour %= 24;
    if (hour < 0) hour += 24;
    detail::CheckHourRange(hour);
    ticks_ = detail::ComposeTimeTicks(hour, Minute(), Second(), Microsecond());
}

Time Time::operator+(const TimeDelta& delta) const {
    Time t = FromTicks(detail::SpecialAdd(ticks_, delta.TotalMicroseconds()));
    t.CorrectHour();
    return t;
}

Time Time::operator-(const TimeDelta& delta) const {
    Time t = FromTicks(detail::SpecialSub(ticks_, delta.TotalMicroseconds()));
    t.CorrectHour();
    return t;
}

TimeDelta Time::operator-(const Time& other) const {
    // The difference is signed and does not wrap at midnight: 01:00 minus 23:00 is -22 hours.
    // Equal infinities give not-a-date-time.
    return TimeDelta(detail::SpecialSub(ticks_, other.ticks_));
}

Time::operator boost::posix_time::time_duration() const { return detail::ToBoostDuration(ticks_); }

}  // namespace ovra
