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
    const std::time_t seconds = tv.tv_sec;
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc))
        throw std::runtime_error("could not convert calendar time to UTC time");
    const int64_t day = DayNumberOf(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    const int64_t ticks = day * kMicrosPerDay +
                          (utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec) * kMicrosPerSecond +
                          tv.tv_usec;
    return SpecialAdd(ticks, UTCOffsetTicks());
}

}  // namespace detail

namespace {

// The date part and the time of day joined; special parts combine by the special rule.
int64_t Combine(uint32_t day, int64_t time_of_day) {
    if (!detail::IsSpecialDay(day) && !detail::IsSpecialTicks(time_of_day))
        return static_cast<int64_t>(day) * detail::kMicrosPerDay + time_of_day;
    const int64_t date_part = detail::IsSpecialDay(day)
                                  ? detail::DayToTicksSpecial(day)
                                  : static_cast<int64_t>(day) * detail::kMicrosPerDay;
    return detail::SpecialAdd(date_part, time_of_day);
}

// The count the time components are computed from: the time of day of an ordinary value,
// the raw count of a special one.
int64_t ComponentTicks(int64_t ticks) {
    return detail::IsSpecialTicks(ticks) ? ticks : ticks % detail::kMicrosPerDay;
}

}  // namespace

DateTime::DateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second, const FractionalSeconds& fraction) {
    const uint16_t y = detail::CheckDateComponentRange(year);
    const boost::gregorian::greg_year checked_year(y);  // bad_year outside 1400..9999
    const uint16_t m = detail::CheckDateComponentRange(month >= 1 && month <= 12 ? month : -1);
    const uint16_t d = detail::CheckDateComponentRange(day);
    const boost::gregorian::date date(checked_year, m, d);
    detail::CheckHourRange(hour);
    const int64_t tod =
        detail::ComposeTimeTicks(hour, minute, second, fraction.Microseconds() % 1000000);
    ticks_ = static_cast<int64_t>(date.day_number()) * detail::kMicrosPerDay + tod;
}

DateTime::DateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second) {
    const uint16_t y = detail::CheckDateComponentRange(year);
    const boost::gregorian::greg_year checked_year(y);
    const uint16_t m = detail::CheckDateComponentRange(month >= 1 && month <= 12 ? month : -1);
    const uint16_t d = detail::CheckDateComponentRange(day);
    const boost::gregorian::date date(checked_year, m, d);
    ticks_ = static_cast<int64_t>(date.day_number()) * detail::kMicrosPerDay +
             detail::ComposeTimeTicks(hour, minute, second, 0);
}

DateTime::DateTime(const ovra::Date& date, const ovra::Time& time)
    : ticks_(Combine(date.DayNumber(), time.TotalMicroseconds())) {}

DateTime::DateTime(const boost::posix_time::ptime& time) : ticks_(detail::FromBoostTime(time)) {}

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
    ticks = static_cast<int64_t>(date) * detail::kMicrosPerDay +
            detail::ComposeTimeTicks(hour, minute, second, microsecond);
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
    SetTimeComponents(ticks_, *this, Hour(), Minute(), Second(), millisecond * 1000);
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
    return FromTicks(detail::SpecialAdd(shifted, delta.GetTimeDelta().TotalMicroseconds()));
}

DateTime DateTime::operator-(const DateTimeDelta& delta) const {
    const uint32_t day =
        detail::ShiftDate(GetDate().DayNumber(), -int64_t{delta.Years()}, -int64_t{delta.Months()},
                          detail::SpecialNegate(delta.GetDateDelta().DayCount()));
    const int64_t shifted = Combine(day, GetTime().TotalMicroseconds());
    return FromTicks(detail::SpecialSub(shifted, delta.GetTimeDelta().TotalMicroseconds()));
}

DateTimeDelta DateTime::operator-(const DateTime& other) const {
    const int64_t d = detail::SpecialSub(ticks_, other.ticks_);
    const int64_t time = detail::IsSpecialTicks(d) ? d : d % detail::kMicrosPerDay;
    return DateTimeDelta(DateDelta(0, 0, d / detail::kMicrosPerDay), TimeDelta(time));
}

boost::posix_time::ptime DateTime::to_boost_ptime() const { return detail::ToBoostTime(ticks_); }

DateTime::operator boost::posix_time::ptime() const { return to_boost_ptime(); }

}  // namespace ovra
