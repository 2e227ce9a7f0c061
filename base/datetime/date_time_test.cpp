/*
 * Checks the date, time of day and combined date-time types through their public operations and a
 * few functions in detail. Two helpers turn a thrown DateTimeWarning into a plain value, its
 * message or its code, so that failing inputs can be listed in tables. Messages are compared as
 * full text, so rewording one breaks these tests. The two infinities and not-a-datetime are tested
 * beside ordinary values because arithmetic, comparison and component access treat them
 * differently. The tests stand alone, except that those about timestamps and the current time set
 * a UTC offset through a scope object.
 */
#include "base/datetime/date_time.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <climits>
#include <functional>
#include <string>

#include "base/datetime/date_time_test_support.h"
#include "base/datetime/date_time_warning.h"
#include "base/datetime/utc_offset.h"

namespace ovra {
namespace {

using datetime_test::kHour;
using datetime_test::kMinute;
using datetime_test::kSecond;
using datetime_test::UtcOffsetScope;

// Only DateTimeWarning is caught; another exception escapes and fails the running test. The
// fallback text equals none of the expected messages, so a call that does not throw shows up as a
// mismatch.
template <class F>
std::wstring WarningText(F&& f) {
    try {
        f();
    } catch (const DateTimeWarning& e) {
        return e.ErrorMessage();
    }
    return L"<nothing thrown>";
}

// The code of the DateTimeWarning the call throws, after checking that it is the calendar's
// range error; 0 when nothing (or something else) is thrown.
template <class F>
int RangeErrorCode(F&& f) {
    try {
        f();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorMessage(), L"Значение даты выходит за границы допустимых значений");
        return w.ErrorCode();
    } catch (...) {
        ADD_FAILURE() << "another exception";
    }
    return 0;
}

// Serves failure output only, which is built when an expectation fails. It suits ordinary dates,
// because Day() throws on special ones.
std::wstring Ymd(const Date& d) {
    return std::to_wstring(d.Year()) + L"-" + std::to_wstring(d.Month()) + L"-" +
           std::to_wstring(d.Day());
}

TEST(DateTest, DayNumbersAreJulianDayNumbers) {
    // The first and last supported dates and the Unix epoch pin the absolute count, so a numbering
    // that is off by one day cannot pass.
    EXPECT_EQ(Date(1400, 1, 1).DayNumber(), 2232400u);
    EXPECT_EQ(Date(1970, 1, 1).DayNumber(), 2440588u);
    EXPECT_EQ(Date(9999, 12, 31).DayNumber(), 5373484u);
    // JulianDay recomputes the number from year, month and day, so a special date has none.
    EXPECT_EQ(Date(2024, 2, 29).JulianDay(), 2460370u);
    EXPECT_EQ(RangeErrorCode([] { Date::NotADateTime().JulianDay(); }), 32001);
    EXPECT_EQ(Date(2024, 3, 5).DayOfWeek().ToIntValue(), 2);  // a Tuesday
    EXPECT_EQ(static_cast<boost::gregorian::date>(Date(2024, 3, 5)),
              boost::gregorian::date(2024, 3, 5));
}

// Some rows break several rules at once, and the message names the first one broken: year range,
// month range, day range 1 to 31, and last the length of the actual month. So 1399-13-40 reports
// the year and 2023-13-40 the month.
TEST(DateTest, MakeValidDateChecksInOrder) {
    struct Case {
        int64_t y, m, d;
        const wchar_t* message;
    } cases[] = {
        {1399, 1, 1, L"Значение года 1399 выходит за границы диапазона [1400..9999]"},
        {10000, 1, 1, L"Значение года 10000 выходит за границы диапазона [1400..9999]"},
        {1399, 13, 40, L"Значение года 1399 выходит за границы диапазона [1400..9999]"},
        {2023, 13, 40, L"Значение месяца 13 выходит за границы диапазона [1..12]"},
        {2023, 0, 1, L"Значение месяца 0 выходит за границы диапазона [1..12]"},
        {2023, 1, 40, L"Значение дня 40 выходит за границы диапазона [1..31]"},
        {2023, 1, 0, L"Значение дня 0 выходит за границы диапазона [1..31]"},
        {2023, 4, 31, L"Некорректный день 31 для месяца 4 года 2023"},
        {2023, 2, 29, L"Некорректный день 29 для месяца 2 года 2023"},
        {1900, 2, 29, L"Некорректный день 29 для месяца 2 года 1900"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WarningText([&] { detail::MakeValidDate(c.y, c.m, c.d); }), c.message)
            << c.y << "-" << c.m << "-" << c.d;
    }
    // Leap years: divisible by 4, and either not by 100 or by 400.
    EXPECT_NO_THROW(Date(2000, 2, 29));
    EXPECT_NO_THROW(Date(2024, 2, 29));
    EXPECT_NO_THROW(Date(1600, 2, 29));
}

TEST(DateTest, ComponentRangeCheckIsUnsigned) {
    // 65535 is the largest value of 16 unsigned bits. Seen as unsigned, -1 is a huge number, so a
    // single upper limit rejects negative input too.
    EXPECT_EQ(detail::CheckDateComponentRange(65535), 65535);
    for (int64_t v : {int64_t{65536}, int64_t{-1}}) {
        EXPECT_EQ(WarningText([&] { detail::CheckDateComponentRange(v); }),
                  L"Выход за пределы допустимых значений при создании даты");
    }
}

// A start on the last day of its month lands on the last day of the target month, so 2023-02-28
// plus one month is 2023-03-31, not 03-28. Another day is only cut when the target month is too
// short, as 01-30 becomes 02-28. The same holds for years: 2023-02-28 plus one year is 2024-02-29.
TEST(DateTest, AddMonthsKeepsTheLastDayOfAMonthLast) {
    struct Case {
        Date start;
        long years, months, days;
        Date expected;
    } cases[] = {
        {Date(2023, 1, 31), 0, 1, 0, Date(2023, 2, 28)},
        {Date(2023, 2, 28), 0, 1, 0, Date(2023, 3, 31)},
        {Date(2023, 1, 30), 0, 1, 0, Date(2023, 2, 28)},
        {Date(2024, 2, 29), 1, 0, 0, Date(2025, 2, 28)},
        {Date(2023, 2, 28), 1, 0, 0, Date(2024, 2, 29)},
        {Date(2024, 3, 31), 0, -1, 0, Date(2024, 2, 29)},
        {Date(2024, 1, 15), 0, -13, 0, Date(2022, 12, 15)},
        {Date(2023, 12, 31), 0, 0, 1, Date(2024, 1, 1)},
        {Date(2024, 3, 1), 0, 0, -1, Date(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        Date d = c.start;
        // Years, then months, then days: adding a DateDelta below must give the same result as
        // these three calls in this order.
        d.AddYears(c.years).AddMonths(c.months).AddDays(c.days);
        EXPECT_EQ(d, c.expected) << Ymd(c.start) << " -> " << Ymd(d);
        EXPECT_EQ(c.start + DateDelta(c.years, c.months, c.days), c.expected) << Ymd(c.start);
    }
}

TEST(DateTest, ShiftsOutOfRangeOrFromSpecialsFailWithCode32001) {
    // The ADD_FAILURE after the call is reached only when nothing was thrown. An exception of
    // another type is not caught here and fails the test by itself.
    const auto check = [](auto&& shift) {
        try {
            shift();
            ADD_FAILURE() << "no warning";
        } catch (const DateTimeWarning& w) {
            EXPECT_EQ(w.ErrorCode(), 32001);
            EXPECT_EQ(w.ErrorMessage(), L"Значение даты выходит за границы допустимых значений");
            EXPECT_EQ(w.ErrorUserMessage(), w.ErrorMessage());
        }
    };
    check([] { Date(9999, 12, 31).AddDays(1); });
    check([] { Date(1400, 1, 1).AddDays(-1); });
    check([] { Date(9999, 12, 1).AddMonths(1); });
    // A default Date is not-a-datetime, and shifting a special date fails even when the shift is
    // zero.
    check([] { Date().AddDays(0); });
    check([] { Date::PosInfinity() + DateDelta(0, 0, 0); });
    // An infinite day count is refused even on an ordinary date. A DateTime differs: adding an
    // infinite time to it gives infinity.
    check([] { Date(2024, 1, 1) + DateDelta(0, 0, detail::kPosInfinityTicks); });
    check([] { DateTime::NotADateTime() + DateTimeDelta(TimeDelta(1)); });
    // Only the low 32 bits of the count are used: 2^32 + 1 days is one day.
    EXPECT_EQ(Date(2024, 1, 1).AddDays((1L << 32) + 1), Date(2024, 1, 2));
}

TEST(DateTest, SpecialsCompareByDayNumberAndSubtractBySpecialRules) {
    // The expected order is negative infinity, ordinary dates, not-a-datetime, positive infinity.
    // Not-a-datetime therefore sorts after every ordinary date, and IsValid() is false for it but
    // true for positive infinity.
    const Date ninf = Date::NegInfinity(), nadt = Date(), pinf = Date::PosInfinity();
    const Date ordinary(2024, 1, 1);
    EXPECT_LT(ninf, ordinary);
    EXPECT_LT(ordinary, nadt);
    EXPECT_LT(nadt, pinf);
    EXPECT_TRUE(pinf.IsValid());
    EXPECT_FALSE(nadt.IsValid());
    EXPECT_EQ((Date(2024, 3, 1) - Date(2024, 2, 1)).DayCount(), 29);
    // An infinity wins over an ordinary date and takes its sign from its side of the minus.
    // Infinity minus infinity has no meaningful value and gives not-a-datetime, as does a
    // not-a-datetime operand.
    EXPECT_EQ((pinf - ordinary).DayCount(), detail::kPosInfinityTicks);
    EXPECT_EQ((ordinary - pinf).DayCount(), detail::kNegInfinityTicks);
    EXPECT_EQ((pinf - pinf).DayCount(), detail::kNotADateTimeTicks);
    EXPECT_EQ((nadt - ordinary).DayCount(), detail::kNotADateTimeTicks);
    EXPECT_EQ(RangeErrorCode([&] { nadt.Day(); }), 32001);
    EXPECT_EQ(RangeErrorCode([&] { pinf.EndOfMonth(); }), 32001);
}

TEST(DateTest, EndOfMonthAndSetters) {
    EXPECT_EQ(Date(2024, 2, 10).EndOfMonth(), Date(2024, 2, 29));
    EXPECT_EQ(Date(2023, 2, 10).EndOfMonth(), Date(2023, 2, 28));
    Date d(2024, 1, 31);
    // A setter does not shorten the day as AddMonths does: 31 February does not exist, so the call
    // throws.
    EXPECT_THROW(d.SetMonth(2), DateTimeWarning);
    EXPECT_EQ(d, Date(2024, 1, 31));  // a failing setter leaves the value unchanged
    // The order matters, since each step must give an existing date: 2024-03-31, then 2023-03-31,
    // then 2023-03-01.
    d.SetMonth(MonthName(MonthName::March));
    d.SetYear(2023);
    d.SetDay(1);
    EXPECT_EQ(d, Date(2023, 3, 1));
}

// The messages differ from those of MakeValidDate. Month 13 and values outside 16 unsigned bits,
// such as 65536 or day -1, give the general creation message, while day 0 or 32 gives the day
// range. A bad year is still reported before a bad month, as 1399-13-1 shows.
TEST(DateTimeTest, ConstructorReportsOnlyItsOwnWarnings) {
    EXPECT_NO_THROW(DateTime(2024, 2, 29, 0, 0, 0));
    struct Case {
        int64_t y, m, d;
        const wchar_t* message;
    } cases[] = {
        {2023, 2, 29, L"Некорректный день 29 для месяца 2 года 2023"},
        {2023, 2, 31, L"Некорректный день 31 для месяца 2 года 2023"},
        {2023, 1, 32, L"Значение дня 32 выходит за границы диапазона [1..31]"},
        {2023, 1, 0, L"Значение дня 0 выходит за границы диапазона [1..31]"},
        {1399, 13, 1, L"Значение года 1399 выходит за границы диапазона [1400..9999]"},
        {10000, 1, 1, L"Значение года 10000 выходит за границы диапазона [1400..9999]"},
        {2023, 13, 1, L"Выход за пределы допустимых значений при создании даты"},
        {65536, 1, 1, L"Выход за пределы допустимых значений при создании даты"},
        {2023, 1, -1, L"Выход за пределы допустимых значений при создании даты"},
    };
    for (const auto& c : cases) {
        // The forms with and without a fraction must report the same date errors, so each row runs
        // through both.
        const auto six = [&] { DateTime(c.y, c.m, c.d, 0, 0, 0); };
        const auto seven = [&] { DateTime(c.y, c.m, c.d, 0, 0, 0, FractionalSeconds(0)); };
        EXPECT_EQ(WarningText(six), c.message) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(WarningText(seven), c.message) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(DateTimeTest, HourIsCheckedOnlyWithAFraction) {
    try {
        // A zero fraction is enough to select the constructor that checks the hour; the same hour
        // 24 without a fraction is accepted below and rolls over to the next day.
        DateTime(2023, 1, 1, 24, 0, 0, FractionalSeconds(0));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Задано неверное время");
        EXPECT_EQ(e.ErrorUserMessage(), L"Задано неверное время, час задан числом 24");
        // The wrong hour is a plain Exception, so a handler for DateTimeWarning alone does not
        // catch it.
        EXPECT_EQ(dynamic_cast<const DateTimeWarning*>(&e), nullptr);
    }
    EXPECT_EQ(DateTime(2023, 1, 1, 24, 0, 0), DateTime(2023, 1, 2, 0, 0, 0));
    EXPECT_EQ(DateTime(2023, 1, 1, 10, 90, 0), DateTime(2023, 1, 1, 11, 30, 0));
    // A negative component moves the whole time of day before the date's midnight.
    EXPECT_EQ(DateTime(2023, 1, 2, 0, -30, 0), DateTime(2023, 1, 1, 23, 30, 0));
    // The fraction is taken modulo one second.
    EXPECT_EQ(DateTime(2023, 1, 1, 0, 0, 0, FractionalSeconds(1500000)).Microsecond(), 500000);
}

TEST(DateTimeTest, ComponentsOfOrdinaryValues) {
    const DateTime t(2024, 3, 5, 7, 8, 9, FractionalSeconds(123456));
    EXPECT_EQ(t.Year(), 2024);
    EXPECT_EQ(t.Month(), 3);
    EXPECT_EQ(t.Day(), 5);
    EXPECT_EQ(t.MonthName().ToIntValue(), 3);
    EXPECT_EQ(t.DayOfWeekNumber(), 2);
    EXPECT_EQ(t.Hour(), 7);
    EXPECT_EQ(t.Minute(), 8);
    EXPECT_EQ(t.Second(), 9);
    // The sub-second getters each give the whole fraction in their own unit, not the digits left
    // over from the coarser one: 123 milliseconds, 123456 microseconds, 123456000 nanoseconds.
    EXPECT_EQ(t.Millisecond(), 123);
    EXPECT_EQ(t.Microsecond(), 123456);
    EXPECT_EQ(t.Nanosecond(), 123456000);
    EXPECT_EQ(t.GetDate(), Date(2024, 3, 5));
    EXPECT_EQ(t.GetTime().TotalMicroseconds(), 7 * kHour + 8 * kMinute + 9 * kSecond + 123456);
    // Both directions are checked: the round trip alone would also pass if the two conversions
    // shared the same error, so the boost value is compared with one built by hand.
    EXPECT_EQ(DateTime(t.to_boost_ptime()), t);
    EXPECT_EQ(t.to_boost_ptime(),
              boost::posix_time::ptime(boost::gregorian::date(2024, 3, 5),
                                       boost::posix_time::time_duration(7, 8, 9, 123456)));
}

// Time components of a special value come from splitting its raw count. Not-a-datetime is
// 9223372036854775806 microseconds, that is 2562047788 hours, 0 minutes and 54.775806 seconds. The
// hour is then narrowed to 32 bits: 2562047788 - 4294967296 = -1732919508.
TEST(DateTimeTest, ComponentsOfSpecialValues) {
    struct Case {
        DateTime value;
        int hour, second, millisecond, microsecond;
    } cases[] = {
        {DateTime::NotADateTime(), -1732919508, 54, 775, 775806},
        {DateTime::PosInfinity(), -1732919508, 54, 775, 775807},
        {DateTime::NegInfinity(), 1732919508, -54, -775, -775808},
    };
    for (const auto& c : cases) {
        // Date components are not uniform for specials: Year() and Month() return 0, but Day()
        // throws. The weekday is -1 as a number and 255 as a DayOfWeek, so the two must not be
        // compared with each other.
        EXPECT_EQ(c.value.Year(), 0);
        EXPECT_EQ(c.value.Month(), 0);
        EXPECT_EQ(c.value.DayOfWeekNumber(), -1);
        EXPECT_EQ(c.value.MonthName().ToIntValue(), -1);
        EXPECT_EQ(c.value.DayOfWeek().ToIntValue(), 255);
        EXPECT_EQ(RangeErrorCode([&] { c.value.Day(); }), 32001);
        EXPECT_EQ(c.value.Hour(), c.hour);
        EXPECT_EQ(c.value.Minute(), 0);
        EXPECT_EQ(c.value.Second(), c.second);
        EXPECT_EQ(c.value.Millisecond(), c.millisecond);
        EXPECT_EQ(c.value.Microsecond(), c.microsecond);
        EXPECT_EQ(DateTime(c.value.to_boost_ptime()), c.value);
    }
    EXPECT_EQ(DateTime::PosInfinity().GetDate(), Date::PosInfinity());
    EXPECT_EQ(DateTime::NegInfinity().GetDate(), Date::NegInfinity());
    EXPECT_EQ(DateTime::NotADateTime().GetDate(), Date::NotADateTime());
    EXPECT_EQ(DateTime::PosInfinity().GetTime(), Time::PosInfinity());
}

TEST(DateTimeTest, SettersOfSpecialValuesFail) {
    DateTime t = DateTime::NotADateTime();
    // The message names year 0, which is what Year() returns for a special value. The other
    // setters below report the general range error instead.
    EXPECT_EQ(WarningText([&] { t.SetDay(1); }),
              L"Значение года 0 выходит за границы диапазона [1400..9999]");
    EXPECT_EQ(RangeErrorCode([&] { t.SetYear(2024); }), 32001);
    EXPECT_EQ(RangeErrorCode([&] { t.SetMonth(1); }), 32001);
    EXPECT_EQ(RangeErrorCode([&] { t.SetHour(1); }), 32001);
    EXPECT_TRUE(t.IsNotValid());
}

// A setter replaces one component and checks the resulting date, so each intermediate date must
// exist. March has 31 days and accepts the kept day; April does not, and the value stays as it
// was.
TEST(DateTimeTest, SettersKeepTheOtherComponents) {
    DateTime t(2024, 1, 31, 10, 20, 30, FractionalSeconds(5000));
    t.SetMonth(3);
    t.SetYear(2023);
    EXPECT_EQ(t, DateTime(2023, 3, 31, 10, 20, 30, FractionalSeconds(5000)));
    EXPECT_THROW(t.SetMonth(4), DateTimeWarning);
    EXPECT_THROW(t.SetHour(24), Exception);
    EXPECT_EQ(t, DateTime(2023, 3, 31, 10, 20, 30, FractionalSeconds(5000)));
    t.SetMinute(75);  // carries into the hour
    EXPECT_EQ(t, DateTime(2023, 3, 31, 11, 15, 30, FractionalSeconds(5000)));
    // The sub-second setters replace the whole fraction: 5000 microseconds become 7000, not 7005.
    // Nanoseconds are cut to whole microseconds, so 1999 leaves 1.
    t.SetMillisecond(7);
    EXPECT_EQ(t.Microsecond(), 7000);
    t.SetNanosecond(1999);
    EXPECT_EQ(t.Microsecond(), 1);
    t.SetDate(Date(2020, 2, 29));
    EXPECT_EQ(t, DateTime(2020, 2, 29, 11, 15, 30, FractionalSeconds(1)));
    // An infinite time of day makes the whole value infinite, and the date set just before is
    // lost.
    t.SetTime(Time::PosInfinity());
    EXPECT_TRUE(t.IsPosInfinity());
}

// Not-a-datetime has the second highest raw count, so it compares greater than ordinary values and
// less than positive infinity. Time behaves differently and leaves not-a-datetime unordered.
TEST(DateTimeTest, ComparisonOrdersSpecialsByRawTicks) {
    const DateTime ordinary(2024, 1, 1, 0, 0, 0);
    EXPECT_TRUE(DateTime::PosInfinity().IsValid());
    EXPECT_GT(DateTime::NotADateTime(), ordinary);
    EXPECT_LT(DateTime::NotADateTime(), DateTime::PosInfinity());
    EXPECT_LT(DateTime::NegInfinity(), ordinary);
    EXPECT_EQ(DateTime::NotADateTime(), DateTime());
}

TEST(DateTimeTest, ShiftByDeltaAppliesTheCalendarThenTheTime) {
    const DateTime t(2023, 1, 31, 22, 0, 0);
    // One month from 31 January is 28 February at 22:00, and three hours more reach 1 March at
    // 01:00. Adding the hours first would reach 1 February and end on 1 March only after a
    // different month step.
    EXPECT_EQ(t + DateTimeDelta(DateDelta(0, 1, 0), TimeDelta(3 * kHour)),
              DateTime(2023, 3, 1, 1, 0, 0));
    // Subtraction keeps the order of years, months and days: 2022-01-31, 2021-12-31, 2021-12-30,
    // and then 22:00 less one hour.
    EXPECT_EQ(t - DateTimeDelta(DateDelta(1, 1, 1), TimeDelta(kHour)),
              DateTime(2021, 12, 30, 21, 0, 0));
    EXPECT_EQ(t + DateTimeDelta(TimeDelta(detail::kPosInfinityTicks)), DateTime::PosInfinity());
    DateTime u = t;
    u += DateTimeDelta(steps::Days(1));
    u -= DateTimeDelta(steps::Hours(22));
    EXPECT_EQ(u, DateTime(2023, 2, 1, 0, 0, 0));
}

// The split is cut toward zero, so both parts carry the same sign: minus 36 hours is -1 day and
// -12 hours, not -2 days and +12 hours.
TEST(DateTimeTest, DifferenceIsWholeDaysAndRemainder) {
    const DateTime a(2023, 1, 2, 12, 0, 0), b(2023, 1, 1, 0, 0, 0);
    EXPECT_EQ((a - b).Days(), 1);
    EXPECT_EQ((a - b).GetTimeDelta().TotalMicroseconds(), 12 * kHour);
    EXPECT_EQ((b - a).Days(), -1);
    EXPECT_EQ((b - a).GetTimeDelta().TotalMicroseconds(), -12 * kHour);
    // For an infinite difference the time part keeps the full special count rather than a
    // remainder, and the days are that count divided by a day: 106751991.
    const DateTimeDelta special = DateTime::PosInfinity() - a;
    EXPECT_EQ(special.Days(), 106751991);
    EXPECT_EQ(special.GetTimeDelta().TotalMicroseconds(), detail::kPosInfinityTicks);
    EXPECT_EQ((DateTime::NegInfinity() - a).Days(), -106751991);
}

TEST(DateTimeTest, TimestampCountsMillisecondsFromTheEpoch) {
    UtcOffsetScope offset(3 * kHour);
    // With false the clock reading is taken as it stands. With true the three-hour offset is
    // removed first, so 03:00:01 also gives 1000. Parts of a millisecond are cut: 999 microseconds
    // give 0.
    EXPECT_EQ(DateTime(1970, 1, 1, 0, 0, 1).Timestamp(false), 1000);
    EXPECT_EQ(DateTime(1970, 1, 1, 0, 0, 0, FractionalSeconds(999)).Timestamp(false), 0);
    EXPECT_EQ(DateTime(1970, 1, 1, 3, 0, 1).Timestamp(true), 1000);
    // Specials give their raw count divided by 1000, with no offset applied even when true is
    // passed.
    EXPECT_EQ(DateTime::NotADateTime().Timestamp(true), 9223372036854775);
    EXPECT_EQ(DateTime::PosInfinity().Timestamp(false), 9223372036854775);
    EXPECT_EQ(DateTime::NegInfinity().Timestamp(false), -9223372036854775);
}

TEST(DateTimeTest, NowFollowsTheProcessOffset) {
    int64_t base;
    {
        // The block ends this scope object before the one-hour offset is set, so the two readings
        // do not share an offset.
        UtcOffsetScope utc(0);
        base = DateTime::Now().Ticks();
    }
    UtcOffsetScope plus_one(kHour);
    const int64_t shifted = DateTime::Now().Ticks();
    // One hour ahead of the same clock, give or take the time between the two readings.
    EXPECT_GE(shifted - base, kHour);
    EXPECT_LT(shifted - base, kHour + 60 * kSecond);
    // Timestamp(true) takes the offset out again, so the result must agree with the system's UTC
    // seconds; five seconds allow for a slow run.
    EXPECT_NEAR(DateTime::Now().Timestamp(true) / 1000.0, std::time(nullptr), 5);
    const int64_t tod = Time::Now().TotalMicroseconds();
    // The current time of day is less than a full day even with an offset, unlike a Time built
    // from a longer TimeDelta.
    EXPECT_GE(tod, 0);
    EXPECT_LT(tod, detail::kMicrosPerDay);
}

TEST(TimeTest, ComponentsAndTotals) {
    // 25 hours are kept as given. The totals below include them, and 123 is the 2 minutes and 3
    // seconds in seconds.
    const Time t(TimeDelta(25 * kHour + 2 * kMinute + 3 * kSecond + 4567));
    EXPECT_EQ(t.Hour(), 25);
    EXPECT_EQ(t.Minute(), 2);
    EXPECT_EQ(t.Second(), 3);
    EXPECT_EQ(t.Millisecond(), 4);
    EXPECT_EQ(t.Microsecond(), 4567);
    EXPECT_EQ(t.Nanosecond(), 4567000);
    EXPECT_EQ(t.TotalSeconds(), 25 * 3600 + 123);
    EXPECT_EQ(t.TotalMilliseconds(), (25 * 3600 + 123) * 1000 + 4);
    EXPECT_EQ(Time::Midnight().TotalMicroseconds(), 0);
    // Only the time part of the delta is used; its five days do not add to the hour.
    EXPECT_EQ(Time(DateTimeDelta(DateDelta(0, 0, 5), TimeDelta(kHour))).Hour(), 1);
}

TEST(TimeTest, ArithmeticWrapsTheHour) {
    const Time t2330(TimeDelta(23 * kHour + 30 * kMinute));
    // 23:30 plus two hours is 25:30, which comes back into the day as 01:30.
    EXPECT_EQ((t2330 + TimeDelta(2 * kHour)).TotalMicroseconds(), kHour + 30 * kMinute);
    // A result below zero keeps its sign: 01:00 less 02:30 is expected as -23:30, not as 22:30 of
    // the day before. A result less than an hour below zero, such as -00:30 in the next check, is
    // left alone.
    EXPECT_EQ((Time(TimeDelta(kHour)) - TimeDelta(2 * kHour + 30 * kMinute)).TotalMicroseconds(),
              -(23 * kHour + 30 * kMinute));
    EXPECT_EQ((Time(TimeDelta(30 * kMinute)) - TimeDelta(kHour)).TotalMicroseconds(),
              -30 * kMinute);
    // Subtracting two times gives a TimeDelta.
    EXPECT_EQ((t2330 - Time(TimeDelta(kHour))).TotalMicroseconds(), 22 * kHour + 30 * kMinute);
    // Specials survive the hour correction.
    EXPECT_EQ(t2330 + TimeDelta(detail::kPosInfinityTicks), Time::PosInfinity());
    EXPECT_EQ(Time::NotADateTime() - TimeDelta(kHour), Time::NotADateTime());
}

// The setters take the time apart, replace one component and put it together again, so a component
// that is too large carries over: 10:00 with minute 75 is 11:15, and setting hour 3 then keeps the
// 15 minutes.
TEST(TimeTest, SettersRecomposeTheTime) {
    Time t(TimeDelta(10 * kHour));
    t.SetMinute(75);
    EXPECT_EQ(t.TotalMicroseconds(), 11 * kHour + 15 * kMinute);
    t.SetHour(3);
    EXPECT_EQ(t.TotalMicroseconds(), 3 * kHour + 15 * kMinute);
    t.SetMillisecond(5);
    t.SetSecond(7);
    EXPECT_EQ(t.TotalMicroseconds(), 3 * kHour + 15 * kMinute + 7 * kSecond + 5000);
    // This replaces the 5 milliseconds set above, and 2500 nanoseconds are cut to 2 microseconds.
    t.SetNanosecond(2500);
    EXPECT_EQ(t.Microsecond(), 2);
    EXPECT_THROW(t.SetHour(24), Exception);
    EXPECT_THROW(t.SetHour(-1), Exception);
    Time late(TimeDelta(25 * kHour));
    EXPECT_THROW(late.SetMinute(1), Exception);  // the kept hour is checked
}

// Not-a-datetime is neither less nor greater than noon, yet <= and >= hold although == does not,
// so <= cannot be read as "less or equal" here. It also has no consistent place in a sort by <.
// The infinities do compare in order.
TEST(TimeTest, SpecialsAreUnordered) {
    const Time nadt = Time::NotADateTime(), noon(TimeDelta(12 * kHour));
    EXPECT_FALSE(nadt < noon);
    EXPECT_FALSE(nadt > noon);
    EXPECT_TRUE(nadt <= noon);
    EXPECT_TRUE(nadt >= noon);
    EXPECT_FALSE(nadt == noon);
    EXPECT_TRUE(nadt == Time::NotADateTime());
    EXPECT_LT(Time::NegInfinity(), noon);
    EXPECT_GT(Time::PosInfinity(), noon);
    EXPECT_TRUE(static_cast<boost::posix_time::time_duration>(nadt).is_not_a_date_time());
}

TEST(TimeTest, MakeValidTimeTruncatesNanoseconds) {
    // 4999 nanoseconds are 4 whole microseconds; nothing is rounded up.
    EXPECT_EQ(detail::MakeValidTime(1, 2, 3, 4999).TotalMicroseconds(),
              kHour + 2 * kMinute + 3 * kSecond + 4);
    EXPECT_THROW(detail::MakeValidTime(24, 0, 0, 0), Exception);
    // One negative component makes the whole time negative and the sizes are added: 1 hour and -30
    // minutes is -01:30, not 00:30.
    EXPECT_EQ(detail::ComposeTimeTicks(1, -30, 0, 0), -(kHour + 30 * kMinute));
}

// Multiplying such components into microseconds would leave 64 bits, and LLONG_MIN has no positive
// counterpart of its own. Each call must end in the range error instead of wrapping round to a
// believable time.
TEST(DateTimeTest, ComponentsBeyondSixtyFourBitTicksThrowTheRangeError) {
    const DateTime noon(2024, 1, 1, 12, 0, 0);
    const Time ten(TimeDelta(10 * kHour));
    // Each call receives both a DateTime and a Time, so one table covers the setters of both
    // types; constructor rows ignore them.
    struct Case {
        const char* what;
        std::function<void(DateTime&, Time&)> call;
    } cases[] = {
        {"DateTime second LLONG_MIN",
         [](DateTime&, Time&) { DateTime(2024, 1, 1, 0, 0, LLONG_MIN); }},
        {"DateTime second LLONG_MAX",
         [](DateTime&, Time&) { DateTime(2024, 1, 1, 0, 0, LLONG_MAX); }},
        {"DateTime minute LLONG_MIN",
         [](DateTime&, Time&) { DateTime(2024, 1, 1, 0, LLONG_MIN, 0, FractionalSeconds(1)); }},
        {"DateTime hour LLONG_MAX",
         [](DateTime&, Time&) { DateTime(2024, 1, 1, LLONG_MAX, 0, 0); }},
        {"DateTime::SetSecond", [](DateTime& t, Time&) { t.SetSecond(LONG_MIN); }},
        {"DateTime::SetMinute", [](DateTime& t, Time&) { t.SetMinute(LONG_MAX); }},
        {"DateTime::SetMillisecond", [](DateTime& t, Time&) { t.SetMillisecond(LONG_MAX); }},
        {"DateTime::SetMicrosecond", [](DateTime& t, Time&) { t.SetMicrosecond(LONG_MIN); }},
        {"Time::SetSecond", [](DateTime&, Time& t) { t.SetSecond(LONG_MIN); }},
        {"Time::SetMinute", [](DateTime&, Time& t) { t.SetMinute(LONG_MAX); }},
        {"Time::SetMillisecond", [](DateTime&, Time& t) { t.SetMillisecond(LONG_MAX); }},
        {"Time::SetMillisecond min", [](DateTime&, Time& t) { t.SetMillisecond(LONG_MIN); }},
        {"Time::SetMicrosecond", [](DateTime&, Time& t) { t.SetMicrosecond(LONG_MIN); }},
        {"MakeValidTime", [](DateTime&, Time&) { detail::MakeValidTime(1, LLONG_MIN, 0, 0); }},
        {"FractionalSeconds of milliseconds",
         [](DateTime&, Time&) { FractionalSeconds(LLONG_MAX, FractionalSteps::Milliseconds); }},
    };
    for (const auto& c : cases) {
        DateTime t = noon;
        Time time = ten;
        EXPECT_EQ(RangeErrorCode([&] { c.call(t, time); }), 32001) << c.what;
        EXPECT_EQ(t, noon) << c.what;  // a failing setter leaves the value unchanged
        EXPECT_EQ(time, ten) << c.what;
    }
    // Large components that still fit carry over as before.
    Time t = ten;
    // 10^12 seconds are 10^18 microseconds, still below the 64-bit limit of about 9.22 * 10^18.
    // The seconds setter has no limit of 59.
    t.SetSecond(1000000000000L);
    EXPECT_EQ(t.TotalMicroseconds(), 10 * kHour + 1000000000000L * kSecond);
    // LLONG_MAX - 2 is the largest size below the two highest counts, which belong to
    // not-a-datetime and positive infinity.
    EXPECT_EQ(detail::ComposeTimeTicks(0, 0, 0, -(LLONG_MAX - 2)), -(LLONG_MAX - 2));
}

// The supported range ends one microsecond before the year 10000, and a result outside it must
// fail whichever way it is reached: operators, setters, constructors or conversion from boost.
TEST(DateTimeTest, ValuesOutsideTheCalendarAreNeverMade) {
    const DateTime first(1400, 1, 1, 0, 0, 0);
    const DateTime last(9999, 12, 31, 23, 59, 59, FractionalSeconds(999999));
    const DateTime ordinary(2024, 1, 1, 0, 0, 0);
    // Rows that start from ordinary only construct a temporary; the start value is there so that
    // the common check of an unchanged value still applies.
    struct Case {
        const char* what;
        DateTime start;
        std::function<void(DateTime&)> call;
    } cases[] = {
        {"minus a second", first, [](DateTime& t) { t = t - DateTimeDelta(TimeDelta(kSecond)); }},
        {"-= a second", first, [](DateTime& t) { t -= DateTimeDelta(TimeDelta(kSecond)); }},
        {"plus minus a second", first,
         [](DateTime& t) { t += DateTimeDelta(TimeDelta(-kSecond)); }},
        {"plus a microsecond", last, [](DateTime& t) { t += DateTimeDelta(TimeDelta(1)); }},
        {"plus a day of hours", last, [](DateTime& t) { t += DateTimeDelta(steps::Hours(24)); }},
        {"time part near 64 bits", last,
         [](DateTime& t) { t += DateTimeDelta(TimeDelta(LLONG_MAX - 2)); }},
        {"SetSecond(-1)", first, [](DateTime& t) { t.SetSecond(-1); }},
        {"SetMinute(60)", last, [](DateTime& t) { t.SetMinute(60); }},
        {"SetTime before midnight", first, [](DateTime& t) { t.SetTime(Time(TimeDelta(-kHour))); }},
        {"negative second on the first day", ordinary,
         [](DateTime&) { DateTime(1400, 1, 1, 0, 0, -1); }},
        {"hour 24 on the last day", ordinary, [](DateTime&) { DateTime(9999, 12, 31, 24, 0, 0); }},
        {"date and a long time", ordinary,
         [](DateTime&) { DateTime(Date(9999, 12, 31), Time(TimeDelta(25 * kHour))); }},
        {"boost ptime", ordinary,
         [](DateTime&) {
             // 24 hours after the start of the last day is already the year 10000. The error has
             // to be this library's own, since RangeErrorCode reports any other exception as a
             // failure.
             DateTime(boost::posix_time::ptime(boost::gregorian::date(9999, 12, 31),
                                               boost::posix_time::hours(24)));
         }},
    };
    for (const auto& c : cases) {
        DateTime t = c.start;
        EXPECT_EQ(RangeErrorCode([&] { c.call(t); }), 32001) << c.what;
        EXPECT_EQ(t, c.start) << c.what;
    }
    // The bounds themselves are ordinary values, and specials still combine.
    EXPECT_EQ(last - DateTimeDelta(TimeDelta(1)) + DateTimeDelta(TimeDelta(1)), last);
    EXPECT_EQ(last.Year(), 9999);
    EXPECT_EQ(first + DateTimeDelta(TimeDelta(detail::kNegInfinityTicks)), DateTime::NegInfinity());
    // An infinite date absorbs the ordinary time of day instead of being shifted by it.
    EXPECT_EQ(DateTime(Date::PosInfinity(), Time(TimeDelta(kHour))), DateTime::PosInfinity());
}

}  // namespace
}  // namespace ovra
