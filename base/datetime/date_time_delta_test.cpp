/*
 * Pins down the exact results of arithmetic, comparison and conversion for the delta types,
 * calendar periods and sleep functions, special values included. The raw tick helpers come first,
 * then DateDelta with its years, months and days, then DateTimeDelta, which joins a date part to a
 * microsecond part. The last tests shift calendar dates and check that sleeping returns. The tests
 * share only constants, so they can run in any order.
 */
#include "base/datetime/date_time_delta.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/datetime/date_time_test_support.h"
#include "base/datetime/date_time_warning.h"
#include "base/datetime/period.h"
#include "base/datetime/sleep.h"
#include "base/datetime/special_value.h"
#include "base/datetime/time.h"

namespace ovra {
namespace {

using datetime_test::kHour;
using datetime_test::kMinute;

// The deltas hold these sentinels in ordinary integer fields, so a test can plant one wherever a
// count is expected.
constexpr int64_t kNadt = detail::kNotADateTimeTicks;
constexpr int64_t kPinf = detail::kPosInfinityTicks;
constexpr int64_t kNinf = detail::kNegInfinityTicks;

// Not-a-date-time absorbs a finite operand on either side, and so does an infinity. Opposite
// infinities give not-a-date-time when added, equal ones when subtracted. Subtracting an infinity
// from 3 flips its sign.
TEST(SpecialValueTest, ArithmeticTable) {
    struct Case {
        int64_t a, b, sum, difference;
    } cases[] = {
        {5, 3, 8, 2},
        {kNadt, 3, kNadt, kNadt},
        {3, kNadt, kNadt, kNadt},
        {kPinf, kNinf, kNadt, kPinf},
        {kPinf, kPinf, kPinf, kNadt},
        {kNinf, kNinf, kNinf, kNadt},
        {kPinf, 3, kPinf, kPinf},
        {kNinf, 3, kNinf, kNinf},
        {3, kPinf, kPinf, kNinf},
        {3, kNinf, kNinf, kPinf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::SpecialAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(detail::SpecialSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
}

// Ordering uses a total in which a month counts as 30 days and a year as 365, while equality
// compares the fields. One month and 30 days are therefore unequal, yet neither is less and both
// <= and >= hold.
TEST(DateDeltaTest, CalendarUnitsAreComparedByApproximateTotals) {
    const DateDelta month(steps::Months(1)), days30(steps::Days(30));
    EXPECT_NE(month, days30);
    EXPECT_FALSE(month < days30);
    EXPECT_FALSE(days30 < month);
    EXPECT_TRUE(month <= days30);
    EXPECT_TRUE(month >= days30);
    const DateDelta year(steps::Years(1));
    EXPECT_GT(year, DateDelta(steps::Days(364)));
    EXPECT_LT(year, DateDelta(steps::Days(366)));
    EXPECT_EQ(DateDelta(1, 2, 3).TotalDays(), 365 + 60 + 3);
}

TEST(DateDeltaTest, NotADateTimeDaysAgainstOrdinaryTotals) {
    const DateDelta nadt(0, 0, kNadt), ordinary(steps::Days(5));
    EXPECT_EQ(nadt, DateDelta(0, 0, kNadt));
    EXPECT_NE(nadt, DateDelta(0, 1, kNadt));
    // The left side is greater in both operand orders, so these operators give no consistent
    // ordering once a not-a-date-time value is present.
    for (const auto& [a, b] : {std::pair{nadt, ordinary}, std::pair{ordinary, nadt}}) {
        EXPECT_FALSE(a < b);
        EXPECT_FALSE(a <= b);
        EXPECT_TRUE(a > b);
        EXPECT_TRUE(a >= b);
    }
    EXPECT_TRUE(nadt <= nadt);
    EXPECT_EQ(nadt.TotalDays(), kNadt);
    EXPECT_LT(DateDelta(0, 0, kNinf), ordinary);
    EXPECT_GT(DateDelta(0, 0, kPinf), ordinary);
}

TEST(DateDeltaTest, StepsAndSums) {
    EXPECT_EQ(DateDelta(steps::Days((1LL << 32) - 1)).DayCount(), -1);  // low 32 bits, signed
    EXPECT_EQ(DateDelta(steps::Hours(5)), DateDelta());                 // not a date unit
    const DateDelta sum(steps::Years(1), steps::Months(2), steps::Days(3));
    EXPECT_EQ(sum, DateDelta(1, 2, 3));
    EXPECT_EQ(sum - DateDelta(1, 2, 3), DateDelta());
    // The day field follows the same rule for opposite infinities as the tick table above.
    EXPECT_EQ((DateDelta(0, 0, kPinf) + DateDelta(0, 0, kNinf)).DayCount(), kNadt);
    EXPECT_EQ(DateDelta(boost::gregorian::date_duration(7)).Days(), 7);
    EXPECT_EQ(DateDelta(0, 0, 9).to_boost_date_duration(), boost::gregorian::date_duration(9));
    EXPECT_EQ(DateDelta(0, 0, 9).ref_boost_date_duration().days(), 9);
    EXPECT_TRUE(DateDelta(0, 0, kPinf).to_boost_date_duration().get_rep().is_pos_infinity());
}

TEST(DateTimeDeltaTest, StepsFillTheirField) {
    const DateTimeDelta ninety(steps::Minutes(90));
    EXPECT_EQ(ninety.GetTimeDelta().TotalMicroseconds(), 5400000000);
    // Hours() and Minutes() split the value into 1 hour and 30 minutes, while the Total functions
    // convert the whole of it.
    EXPECT_EQ(ninety.Hours(), 1);
    EXPECT_EQ(ninety.Minutes(), 30);
    EXPECT_EQ(ninety.TotalMinutes(), 90);
    // Anything below a microsecond is truncated, so 1500 ns becomes 1.
    EXPECT_EQ(DateTimeDelta(steps::Nanoseconds(1500)).GetTimeDelta().TotalMicroseconds(), 1);
    // Milliseconds keep the full 64-bit count; 5000000000 would not survive a cut to 32 bits.
    EXPECT_EQ(DateTimeDelta(steps::Milliseconds(5000000000LL)).TotalSeconds(), 5000000);
    EXPECT_EQ(DateTimeDelta(steps::Days(3)).Days(), 3);
    // A kind that matches no unit leaves an empty delta instead of raising an error.
    EXPECT_EQ(DateTimeDelta(DateTimeStep{5, static_cast<DateTimeSteps::Kind>(9)}), DateTimeDelta());
    // Hours use the low 32 bits of the count.
    EXPECT_EQ(DateTimeDelta(steps::Hours((1LL << 32) + 2)).TotalHours(), 2);
}

TEST(DateTimeDeltaTest, FromBoostDurationSplitsDays) {
    // The split truncates toward zero, so both parts carry the sign: -36 hours is -1 day and -12
    // hours, not -2 days and +12 hours.
    const DateTimeDelta d(boost::posix_time::hours(-36));
    EXPECT_EQ(d.Days(), -1);
    EXPECT_EQ(d.GetTimeDelta().TotalMicroseconds(), -12 * kHour);
    const DateTimeDelta inf{boost::posix_time::time_duration(boost::posix_time::pos_infin)};
    // The sentinel survives only in the time part; the day part is an ordinary number, so Days()
    // does not reveal an infinity.
    EXPECT_EQ(inf.Days(), 106751991);
    EXPECT_EQ(inf.GetTimeDelta().TotalMicroseconds(), kPinf);
    EXPECT_EQ(DateTimeDelta(TimeDelta(kHour)).to_boost_time_duration(),
              boost::posix_time::hours(1));
    EXPECT_EQ(DateTimeDelta(TimeDelta(kHour)).ref_boost_time_duration(),
              boost::posix_time::hours(1));
}

TEST(DateTimeDeltaTest, TotalsAndComponents) {
    // The time part may exceed a day and is not carried into the date part. Totals combine both,
    // 24 + 25 = 49 hours or 2 whole days, while Hours() reads the time part alone.
    const DateTimeDelta d(DateDelta(steps::Days(1)), TimeDelta(25 * kHour));
    EXPECT_EQ(d.TotalDays(), 2);
    EXPECT_EQ(d.TotalHours(), 49);
    EXPECT_EQ(d.Hours(), 25);
    const DateTimeDelta negative(TimeDelta(-(kHour + 2 * kMinute + 3500000)));
    EXPECT_EQ(negative.Hours(), -1);
    EXPECT_EQ(negative.Minutes(), -2);
    EXPECT_EQ(negative.Seconds(), -3);
    // Milliseconds() and Nanoseconds() express the same half-second remainder in different units.
    EXPECT_EQ(negative.Milliseconds(), -500);
    EXPECT_EQ(negative.Nanoseconds(), -500000000);
    const DateTimeDelta sum(DateTimeDelta(steps::Hours(1)), DateTimeDelta(steps::Minutes(2)),
                            DateTimeDelta(steps::Seconds(3)), DateTimeDelta(), DateTimeDelta());
    EXPECT_EQ(sum.TotalSeconds(), 3723);
    EXPECT_EQ(TimeDelta(TimeDelta(1), TimeDelta(2), TimeDelta(3)).TotalMicroseconds(), 6);
}

// Unlike DateDelta, neither strict comparison holds against not-a-date-time here, while <= and >=
// both do.
TEST(DateTimeDeltaTest, NotADateTimeTotalIsUnordered) {
    const DateTimeDelta nadt{TimeDelta(kNadt)}, hour{steps::Hours(1)};
    EXPECT_FALSE(nadt < hour);
    EXPECT_FALSE(nadt > hour);
    EXPECT_TRUE(nadt <= hour);
    EXPECT_TRUE(nadt >= hour);
    EXPECT_FALSE(hour < nadt);
    EXPECT_TRUE(hour >= nadt);
    EXPECT_LT(DateTimeDelta(steps::Days(1)), DateTimeDelta(steps::Hours(25)));
    EXPECT_EQ(TimeDelta(kNadt), TimeDelta(kNadt));
    EXPECT_FALSE(TimeDelta(kNadt) < TimeDelta(1));
}

// When the target month is too short the day is reduced to its last day. A month end is not
// sticky: February 28, 2023 moves to March 28, not March 31.
TEST(PeriodTest, ShiftsReduceTheDayWithoutSnapping) {
    using namespace period;
    struct Case {
        Date start, expected;
        // Lambdas without captures convert to this plain function pointer, so one table can hold
        // shifts by different unit types.
        Date (*shift)(const Date&);
    } cases[] = {
        {Date(2024, 1, 31), Date(2024, 2, 29), [](const Date& d) { return d + Months(1); }},
        {Date(2024, 1, 31), Date(2023, 12, 31), [](const Date& d) { return d - Months(1); }},
        {Date(2024, 1, 31), Date(2024, 4, 30), [](const Date& d) { return d + Quarters(1); }},
        {Date(2024, 2, 29), Date(2025, 2, 28), [](const Date& d) { return d + Years(1); }},
        {Date(2023, 2, 28), Date(2023, 3, 28), [](const Date& d) { return d + Months(1); }},
        {Date(2024, 1, 15), Date(2022, 12, 15), [](const Date& d) { return d - Months(13); }},
        {Date(2024, 2, 28), Date(2024, 3, 1), [](const Date& d) { return d + Days(2); }},
        {Date(2024, 3, 1), Date(2023, 3, 1), [](const Date& d) { return d - Days(366); }},
        {Date::PosInfinity(), Date::PosInfinity(), [](const Date& d) { return d + Days(5); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shift(c.start), c.expected);
    Date d(2024, 5, 20);
    d += Quarters(-1);
    EXPECT_EQ(d, Date(2024, 2, 20));
    try {
        Date(9999, 12, 31) + Days(1);
        // Reached only if the addition returns without throwing.
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorMessage(),
                  L"Значение года 10000 выходит за границы диапазона [1400..9999]");
    }
}

// Both bounds are inclusive, and the second argument counts whole periods from the one containing
// the date.
TEST(PeriodTest, GetDatePeriodBounds) {
    using namespace period;
    using Range = std::pair<Date, Date>;
    EXPECT_EQ(GetDatePeriod<MonthsTag>(Date(2024, 2, 15), 0),
              Range(Date(2024, 2, 1), Date(2024, 2, 29)));
    EXPECT_EQ(GetDatePeriod<MonthsTag>(Date(2024, 1, 31), 1),
              Range(Date(2024, 2, 1), Date(2024, 2, 29)));
    EXPECT_EQ(GetDatePeriod<QuartersTag>(Date(2024, 5, 20), 0),
              Range(Date(2024, 4, 1), Date(2024, 6, 30)));
    EXPECT_EQ(GetDatePeriod<QuartersTag>(Date(2024, 1, 10), -1),
              Range(Date(2023, 10, 1), Date(2023, 12, 31)));
    EXPECT_EQ(GetDatePeriod<YearsTag>(Date(2024, 5, 20), -1),
              Range(Date(2023, 1, 1), Date(2023, 12, 31)));
    // A default Date comes back as both bounds; the offset of 3 has no effect.
    EXPECT_EQ(GetDatePeriod<YearsTag>(Date(), 3), Range(Date(), Date()));
    EXPECT_THROW(GetDatePeriod<YearsTag>(Date(9999, 5, 1), 1), DateTimeWarning);
}

// Returning is the whole check, with no timing assertion, so a broken early exit shows up as a
// hanging test.
TEST(SleepTest, NothingToWaitForReturnsAtOnce) {
    // Each of these would block for a very long time if it slept.
    SleepFor(DateTimeDelta());
    SleepFor(DateTimeDelta(steps::Days(-400)));
    SleepFor(DateTimeDelta(TimeDelta(kPinf)));
    SleepUntil(DateTime(2000, 1, 1, 0, 0, 0));
    SleepUntil(DateTime::NegInfinity());
    SUCCEED();
}

}  // namespace
}  // namespace ovra
