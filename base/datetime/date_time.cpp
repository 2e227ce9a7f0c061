#include "base/datetime/date_time.h"

#include <sys/time.h>

#include <ctime>
#include <stdexcept>

#include "base/datetime/boost_conversions.h"
#include "base/datetime/calendar.h"
#include "base/datetime/utc_offset.h"

namespace ovra {

namespace detail {

int64_t NowTicks() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Unix time counts every day as 86400 seconds, so the UTC ticks follow from it by
    // arithmetic alone: no calendar conversion (and its time-zone lock) on every log line.
    const int64_t ticks = kUnixEpochDay * kMicrosPerDay +
                          static_cast<int64_t>(tv.tv_sec) * kMicrosPerSecond + tv.tv_usec;
    return SpecialAdd(ticks, UTCOffsetTicks());
}

}  // namespace detail

namespace {

// Tick counts of 1400-01-01 00:00 and of the last microsecond of 9999-12-31.
constexpr int64_t kFirstTicks = detail::kMinDayNumber * detail::kMicrosPerDay;
constexpr int64_t kLastTicks = (detail::kMaxDayNumber + 1) * detail::kMicrosPerDay - 1;

// Values outside the calendar cannot be read back into components, so none is ever made:
// an ordinary value outside it throws the range error; specials pass.
int64_t InCalendar(int64_t ticks) {
    if (!detail::IsSpecialTicks(ticks) && (ticks < kFirstTicks || ticks > kLastTicks))
        detail::RaiseDateOutOfRange();
    return ticks;
}

// The special-value sum; an ordinary sum that overflows or leaves the calendar throws the
// range error.
int64_t AddInCalendar(int64_t a, int64_t b) {
    if (detail::IsSpecialTicks(a) || detail::IsSpecialTicks(b)) return detail::SpecialAdd(a, b);
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) detail::RaiseDateOutOfRange();
    return InCalendar(sum);
}

// The date part and the time of day joined; special parts combine by the special rule.
int64_t Combine(uint32_t day, int64_t time_of_day) {
    const int64_t date_part = detail::IsSpecialDay(day)
                                  ? detail::DayToTicksSpecial(day)
                                  : static_cast<int64_t>(day) * detail::kMicrosPerDay;
    return AddInCalendar(date_part, time_of_day);
}

// The count the time components are computed from: the time of day of an ordinary value,
// the raw count of a special one.
int64_t ComponentTicks(int64_t ticks) {
    return detail::IsSpecialTicks(ticks) ? ticks : ticks % detail::kMicrosPerDay;
}

// The day number of the component constructors. Every check throws the library's own
// DateTimeWarning: components of 65536 or more or negative, and a month outside 1..12,
// the out-of-range message; then the year, day and month-length messages of MakeValidDate.
uint32_t ConstructorDate(int64_t year, int64_t month, int64_t day) {
    const uint16_t y = detail::CheckDateComponentRange(year);
    // The year is refused before the month is looked at (MakeValidDate checks it first).
    if (y < DATE_MIN_YEAR || y > DATE_MAX_YEAR) detail::MakeValidDate(y, 1, 1);
    const uint16_t m = detail::CheckDateComponentRange(month >= 1 && month <= 12 ? month : -1);
    const uint16_t d = detail::CheckDateComponentRange(day);
    return detail::MakeValidDate(y, m, d);
}

}  // namespace

DateTime::DateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second, const FractionalSeconds& fraction) {
    const uint32_t date = ConstructorDate(year, month, day);
    detail::CheckHourRange(hour);
    const int64_t tod =
        detail::ComposeTimeTicks(hour, minute, second, fraction.Microseconds() % 1000000);
    ticks_ = Combine(date, tod);
}

DateTime::DateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second)
    : ticks_(Combine(ConstructorDate(year, month, day),
                     detail::ComposeTimeTicks(hour, minute, second, 0))) {}

DateTime::DateTime(const ovra::Date& date, const ovra::Time& time)
    : ticks_(Combine(date.DayNumber(), time.TotalMicroseconds())) {}

DateTime::DateTime(const boost::posix_time::ptime& time)
    : ticks_(InCalendar(detail::FromBoostTime(time))) {}

DateTime DateTime::Now() noexcept { return FromTicks(detail::NowTicks()); }

int64_t DateTime::Timestamp(bool utc) const {
    if (IsSpecial()) return ticks_ / 1000;
    int64_t v = ticks_ - detail::kUnixEpochDay * detail::kMicrosPerDay;
    if (utc) v = detail::SpecialSub(v, detail::UTCOffsetTicks());
    return v / 1000;
}

ovra::Date DateTime::GetDate() const {
    if (IsSpecial()) return ovra::Date::FromDayNumber(detail::TicksSpecialToDay(ticks_));
    return ovra::Date::FromDayNumber(static_cast<uint32_t>(ticks_ / detail::kMicrosPerDay));
}

ovra::Time DateTime::GetTime() const {
    if (IsSpecial()) return ovra::Time::FromTicks(ticks_);
    return ovra::Time::FromTicks(ticks_ % detail::kMicrosPerDay);
}

int DateTime::Year() const {
    if (IsSpecial()) return 0;
    return detail::ToYearMonthDay(GetDate().DayNumber()).year;
}

int DateTime::Month() const {
    if (IsSpecial()) return 0;
    return detail::ToYearMonthDay(GetDate().DayNumber()).month;
}

int DateTime::Day() const { return detail::ToYearMonthDay(GetDate().DayNumber()).day; }

ovra::MonthName DateTime::MonthName() const {
    const int month = Month();
    return ovra::MonthName(month >= 1 && month <= 12 ? month : -1);
}

int DateTime::DayOfWeekNumber() const {
    if (IsSpecial()) return -1;
    return detail::DayOfWeekOf(GetDate().DayNumber());
}

ovra::DayOfWeek DateTime::DayOfWeek() const { return ovra::DayOfWeek(DayOfWeekNumber()); }

int DateTime::Hour() const {
    return static_cast<int>(ComponentTicks(ticks_) / detail::kMicrosPerHour);
}

int DateTime::Minute() const {
    return static_cast<int>(ComponentTicks(ticks_) / detail::kMicrosPerMinute % 60);
}

int DateTime::Second() const {
    return static_cast<int>(ComponentTicks(ticks_) / detail::kMicrosPerSecond % 60);
}

int DateTime::Millisecond() const { return Microsecond() / 1000; }

int DateTime::Microsecond() const {
    return static_cast<int>(ComponentTicks(ticks_) % detail::kMicrosPerSecond);
}

void DateTime::SetDate(const ovra::Date& date) {
    ticks_ = Combine(date.DayNumber(), GetTime().TotalMicroseconds());
}

void DateTime::SetTime(const ovra::Time& time) {
    ticks_ = Combine(GetDate().DayNumber(), time.TotalMicroseconds());
}

void DateTime::SetYear(long year) {
    const int month = Month();
    const int day = Day();
    ticks_ = Combine(detail::MakeValidDate(year, month, day), GetTime().TotalMicroseconds());
}

void DateTime::SetMonth(long month) {
    const int year = Year();
    const int day = Day();
    ticks_ = Combine(detail::MakeValidDate(year, month, day), GetTime().TotalMicroseconds());
}

void DateTime::SetMonth(ovra::MonthName month) { SetMonth(static_cast<long>(month.ToIntValue())); }

void DateTime::SetDay(long day) {
    const int year = Year();
    const int month = Month();
    ticks_ = Combine(detail::MakeValidDate(year, month, day), GetTime().TotalMicroseconds());
}

namespace {

// The time setters: the date revalidated, the hour checked, the time of day recomposed.
void SetTimeComponents(int64_t& ticks, const DateTime& value, int64_t hour, int64_t minute,
                       int64_t second, int64_t microsecond) {
    const int day = value.Day();
    const uint32_t date = detail::MakeValidDate(value.Year(), value.Month(), day);
    detail::CheckHourRange(hour);
    ticks = Combine(date, detail::ComposeTimeTicks(hour, minute, second, microsecond));
}

}  // namespace

void DateTime::SetHour(long hour) {
    SetTimeComponents(ticks_, *this, hour, Minute(), Second(), Microsecond());
}

void DateTime::SetMinute(long minute) {
    SetTimeComponents(ticks_, *this, Hour(), minute, Second(), Microsecond());
}

void DateTime::SetSecond(long second) {
    SetTimeComponents(ticks_, *this, Hour(), Minute(), second, Microsecond());
}

void DateTime::SetMillisecond(long millisecond) {
    SetTimeComponents(ticks_, *this, Hour(), Minute(), Second(),
                      detail::MillisecondTicks(millisecond));
}

void DateTime::SetMicrosecond(long microsecond) {
    SetTimeComponents(ticks_, *this, Hour(), Minute(), Second(), microsecond);
}

void DateTime::SetNanosecond(long nanosecond) {
    SetTimeComponents(ticks_, *this, Hour(), Minute(), Second(), nanosecond / 1000);
}

DateTime DateTime::operator+(const DateTimeDelta& delta) const {
    const uint32_t day = detail::ShiftDate(GetDate().DayNumber(), delta.Years(), delta.Months(),
                                           delta.GetDateDelta().DayCount());
    const int64_t shifted = Combine(day, GetTime().TotalMicroseconds());
    return FromTicks(AddInCalendar(shifted, delta.GetTimeDelta().TotalMicroseconds()));
}

DateTime DateTime::operator-(const DateTimeDelta& delta) const {
    const uint32_t day =
        detail::ShiftDate(GetDate().DayNumber(), -int64_t{delta.Years()}, -int64_t{delta.Months()},
                          detail::SpecialNegate(delta.GetDateDelta().DayCount()));
    const int64_t shifted = Combine(day, GetTime().TotalMicroseconds());
    // Subtracting is adding the special negation (a - b and a + -b agree on every special).
    return FromTicks(
        AddInCalendar(shifted, detail::SpecialNegate(delta.GetTimeDelta().TotalMicroseconds())));
}

DateTimeDelta DateTime::operator-(const DateTime& other) const {
    const int64_t d = detail::SpecialSub(ticks_, other.ticks_);
    const int64_t time = detail::IsSpecialTicks(d) ? d : d % detail::kMicrosPerDay;
    return DateTimeDelta(DateDelta(0, 0, d / detail::kMicrosPerDay), TimeDelta(time));
}

boost::posix_time::ptime DateTime::to_boost_ptime() const { return detail::ToBoostTime(ticks_); }

DateTime::operator boost::posix_time::ptime() const { return to_boost_ptime(); }

}  // namespace ovra
