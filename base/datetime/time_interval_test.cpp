/*
 * Pins down how intervals are read, written, validated, combined and streamed, mostly by comparing
 * raw microsecond counts so that a wrong sign or rounding shows directly. Tables of cases cover
 * both text forms, and further tests hold the limits of the 64-bit count, the three special values
 * and the different cuts applied to times, dates and date-times. The expected error texts and
 * codes are part of the contract checked here. The tests share no state and can run in any order.
 */
#include "base/datetime/time_interval.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <sstream>

#include "base/datetime/date_time_test_support.h"
#include "base/datetime/date_time_warning.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using datetime_test::kHour;
using datetime_test::kMinute;
using datetime_test::kSecond;

constexpr int64_t kDay = detail::kMicrosPerDay;

// Goes through the wide-string overload and returns the bare count, so a failing case prints two
// comparable numbers.
int64_t Read(const std::wstring& text, bool years, IntervalStringFormat form) {
    return TimeInterval::FromString(text, years, form).TotalMicroseconds();
}

// A year is 8766 hours and a month 30 days, so "P1Y2M3W4D" adds 60 days for the months and 21 + 4
// = 25 for weeks and days. The week count of 3000000000 does not fit an int and reads as 0.
// "PT-1H+30M" shows that the ISO units keep separate signs, and the two negative fractions check
// that -1.5 and -0.5 are not taken from the wrong side of the whole second.
TEST(TimeIntervalTest, Iso8601Reading) {
    constexpr auto iso = IntervalStringFormat::Iso8601;
    struct Case {
        const wchar_t* text;
        bool years;
        int64_t micros;
    } cases[] = {
        {L"P1DT2H3M4.5S", false, kDay + 2 * kHour + 3 * kMinute + 4500000},
        {L"pt90m", false, 90 * kMinute},
        {L"\"PT1H\"", false, kHour},
        {L"pt1h", false, kHour},
        {L"P", false, 0},
        {L"PT", false, 0},
        {L"P1Y", true, 8766 * kHour},
        {L"P1M", true, 30 * kDay},
        {L"P2W", false, 14 * kDay},
        {L"P1Y2M3W4DT5H6M7.25S", true,
         static_cast<int64_t>(365.25 * 24) * kHour + 60 * kDay + 25 * kDay + 5 * kHour +
             6 * kMinute + 7250000},
        {L"P3000000000W", false, 0},
        {L"PT-1H+30M", false, -kHour + 30 * kMinute},
        {L"PT0.0000015S", false, 2},  // six fractional digits, rounded half away from zero
        {L"PT-1.5S", false, -1500000},
        {L"PT-0.5S", false, -500000},
    };
    // EXPECT rather than ASSERT, so one bad case does not hide those after it; the text names the
    // case.
    for (const auto& c : cases) EXPECT_EQ(Read(c.text, c.years, iso), c.micros) << c.text;
}

// "1 year 2 mons 3 days" is 365.25 + 63 = 428.25 days, or 10278 hours. A negative hour turns the
// clock after it: "-1 days -01:30:00" is -25 hours less 30 minutes. In "-00:30:00" the hour number
// is 0, so the clock counts as positive. "05:10" is hours and seconds, because the hours group
// takes the first number and the minutes are skipped.
TEST(TimeIntervalTest, UnitWordsReading) {
    constexpr auto words = IntervalStringFormat::UnitWords;
    struct Case {
        const wchar_t* text;
        bool years;
        int64_t micros;
    } cases[] = {
        {L"1 year 2 mons 3 days 04:05:06", true,
         static_cast<int64_t>((365.25 + 63) * 24) * kHour + 4 * kHour + 5 * kMinute + 6 * kSecond},
        {L"-1 days -01:30:00", false, -(25 * kHour + 30 * kMinute)},
        {L"1 day -01:30:00", false, 22 * kHour + 30 * kMinute},
        {L"-00:30:00", false, 30 * kMinute},
        {L"05:10", false, 5 * kHour + 10 * kSecond},
        {L"10", false, 10 * kSecond},
        {L"", false, 0},
        {L"2 WEEKS 1 Day", false, 15 * kDay},
        {L"3 days 00:00:01.5", false, 3 * kDay + 1500000},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.text, c.years, words), c.micros) << c.text;
}

TEST(TimeIntervalTest, ReadingErrors) {
    // Returns the error text, or a marker in angle brackets for the wrong exception type or none,
    // so each expectation is a single comparison. The form is an int so that 0 and 2, which name
    // no form, can be passed.
    const auto message = [](const std::wstring& text, bool years, int form) {
        try {
            // The enum has int as its fixed underlying type, so casting an unnamed value to it is
            // well defined.
            TimeInterval::FromString(text, years, static_cast<IntervalStringFormat>(form));
        } catch (const DeStringifyError&) {
            return std::wstring(L"<destringify>");
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            return e.ErrorMessage();
        }
        return std::wstring(L"<read>");
    };
    EXPECT_EQ(message(L"P1Y", false, 3), L"Некорректная строка интервала: \"P1Y\"");
    // The ISO form needs at least its P, whereas the unit-words form reads empty text as zero.
    EXPECT_EQ(message(L"", false, 3), L"Некорректная строка интервала: \"\"");
    EXPECT_EQ(message(L"1 year", false, 1), L"Некорректная строка интервала: \"1 year\"");
    // The text itself would be good ISO; the form is rejected before any matching.
    EXPECT_EQ(message(L"PT1H", false, 2), L"Формат интервала не реализован!");
    EXPECT_EQ(message(L"PT1H", false, 0), L"Формат интервала не реализован!");
    // Days take whole numbers only, so a decimal comma does not match.
    EXPECT_THROW(TimeInterval(L"P1,5D"), Exception);
    // The same kind of failure through the value reader must arrive as DeStringifyError.
    EXPECT_THROW(detail::DeStringifyImpl<TimeInterval>(L"bad"), DeStringifyError);
}

TEST(TimeIntervalTest, CountsBeyondSixtyFourBitsAreRefused) {
    // 106751991 days and 4 hours is the largest whole-hour count that fits.
    constexpr int64_t kMaxDays = 106751991;
    // The cases stop at different checks. "PT2562047789H" is one hour above the limit, the huge
    // minute counts overflow when multiplied, and "PT99999999999S" has whole seconds beyond an
    // int. "P300000Y" comes to 2629800000 hours. The week case would wrap if multiplied as int.
    struct Case {
        const wchar_t* text;
        bool years;
        IntervalStringFormat form;
    } refused[] = {
        {L"P106751992D", false, IntervalStringFormat::Iso8601},
        {L"P-106751992D", false, IntervalStringFormat::Iso8601},
        {L"P9223372036854775807D", false, IntervalStringFormat::Iso8601},
        {L"P106751991DT5H", false, IntervalStringFormat::Iso8601},
        {L"PT2562047789H", false, IntervalStringFormat::Iso8601},
        {L"PT9223372036854775807M", false, IntervalStringFormat::Iso8601},
        {L"PT-9223372036854775807M", false, IntervalStringFormat::Iso8601},
        {L"PT99999999999S", false, IntervalStringFormat::Iso8601},
        {L"P306783379W", false, IntervalStringFormat::Iso8601},  // 7 x weeks passes 2^31
        {L"P300000Y", true, IntervalStringFormat::Iso8601},
        {L"P2000000000M", true, IntervalStringFormat::Iso8601},
        {L"106751992 days", false, IntervalStringFormat::UnitWords},
        {L"1 day 9223372036854775807:00", false, IntervalStringFormat::UnitWords},
    };
    for (const auto& c : refused) {
        try {
            TimeInterval::FromString(std::wstring(c.text), c.years, c.form);
            // Reached only when the text was read without an exception, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "read " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_EQ(e.ErrorMessage(),
                      L"Некорректная строка интервала: \"" + std::wstring(c.text) + L"\"")
                << c.text;
        }
    }
    // The largest whole-hour count on both sides of zero, just inside the limit. The negative text
    // needs a sign on days and hours alike, since the ISO units do not share one.
    EXPECT_EQ(TimeInterval(L"P106751991DT4H").TotalMicroseconds(), kMaxDays * kDay + 4 * kHour);
    EXPECT_EQ(TimeInterval(L"P-106751991DT-4H").TotalMicroseconds(),
              -(kMaxDays * kDay + 4 * kHour));
    // The largest whole seconds an int holds; the seconds group is limited by that and not by the
    // 64-bit count.
    EXPECT_EQ(TimeInterval(L"PT2147483647S").TotalMicroseconds(), 2147483647 * kSecond);
    // The component constructors refuse such totals with the calendar's range error.
    try {
        // The hours of 2147483647 days still fit 64 bits; the step to microseconds is what
        // overflows.
        TimeInterval(2147483647, 0, 0, 0);
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorCode(), 32001);
    }
    EXPECT_EQ(TimeInterval(106751991, 0, 0, 0).Days(), 106751991);
}

// The zero inside "10.1" must survive the cutting of trailing zeros, and -500000 must keep its
// sign although its whole seconds are 0. The last case shows that a special value is written as an
// ordinary count and cannot be recognised from its text.
TEST(TimeIntervalTest, Writing) {
    struct Case {
        int64_t micros;
        const wchar_t* text;
    } cases[] = {
        {0, L"P0DT0H0M0S"},
        {kDay + kHour + kMinute + 1500000, L"P1DT1H1M1.5S"},
        {-90 * kMinute, L"P0DT-1H-30M0S"},
        {4005000, L"P0DT0H0M4.005S"},
        {4050000, L"P0DT0H0M4.05S"},
        {10100000, L"P0DT0H0M10.1S"},
        {4000999, L"P0DT0H0M4S"},  // below a millisecond is not written
        {-1500000, L"P0DT0H0M-1.5S"},
        {-500000, L"P0DT0H0M-0.5S"},
        {detail::kNotADateTimeTicks, L"P106751991DT4H0M54.775S"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeInterval::FromMicroseconds(c.micros).ToString(), c.text) << c.micros;
    }
}

// The values are whole milliseconds, because finer parts are not written and could not come back.
// Negative ones matter most: the sign is repeated on each non-zero unit and has to add up again on
// reading.
TEST(TimeIntervalTest, Iso8601RoundTrips) {
    const int64_t values[] = {0,
                              1000,
                              kDay + 2 * kHour + 3 * kMinute + 4500000,
                              -(kDay + 2 * kHour + 3 * kMinute + 4500000),
                              -500000,
                              -1500000,
                              123 * kDay + 59 * kSecond + 999000,
                              -kSecond,
                              90 * kMinute};
    for (int64_t v : values) {
        const std::wstring text = TimeInterval::FromMicroseconds(v).ToString();
        EXPECT_EQ(TimeInterval(text).TotalMicroseconds(), v) << text;
        // Written text must also pass the validator, which knows '-' but not '+'.
        EXPECT_TRUE(ValidateTimeInterval(text, false)) << text;
    }
    // The text is normalised, not echoed: 90 minutes come back as an hour and 30 minutes.
    EXPECT_EQ(TimeInterval(L"pt90m").ToString(), L"P0DT1H30M0S");
    EXPECT_EQ(TimeInterval(L"P1DT2H3M4.5S").ToString(), L"P1DT2H3M4.5S");
}

TEST(TimeIntervalTest, ComponentsAndTotals) {
    const TimeInterval i(1, 2, 3, 4, 5);
    // 26 hours, 3 minutes, 4 seconds and 5 microseconds: 93600000000 + 180000000 + 4000000 + 5.
    EXPECT_EQ(i.TotalMicroseconds(), 93784000005);
    EXPECT_EQ(i.Days(), 1);
    EXPECT_EQ(i.Hours(), 2);
    EXPECT_EQ(i.Minutes(), 3);
    EXPECT_EQ(i.Seconds(), 4);
    EXPECT_EQ(i.Microseconds(), 5);
    EXPECT_EQ(TimeInterval(1, 2, 3, 4).TotalSeconds(), 93784);
    // Three arguments start at hours, so this is 90 minutes, cut to one whole hour.
    EXPECT_EQ(TimeInterval(0, 90, 0).TotalHours(), 1);
    const TimeInterval minus90 = TimeInterval::FromMicroseconds(-90 * kMinute);
    // Both parts are negative, so -60 and -30 minutes add up to the count.
    EXPECT_EQ(minus90.Hours(), -1);
    EXPECT_EQ(minus90.Minutes(), -30);
    EXPECT_EQ(TimeInterval(0, 0, 1, 1, 500000).Milliseconds(), 500);
    EXPECT_EQ(TimeInterval(0, 0, 0, 0, 2500).TotalMilliSeconds(), 2);
    // A time of day converts to the duration since midnight.
    EXPECT_EQ(TimeInterval(Time(TimeDelta(kHour))).TotalMinutes(), 60);
    EXPECT_EQ(TimeInterval(1, 0, 0).to_boost_time_duration().total_microseconds(), kHour);
}

TEST(TimeIntervalTest, ArithmeticAndComparison) {
    const TimeInterval hour(1, 0, 0),
        nadt = TimeInterval::FromMicroseconds(detail::kNotADateTimeTicks);
    EXPECT_EQ((hour + hour).TotalHours(), 2);
    EXPECT_EQ((hour - TimeInterval(2, 0, 0)).TotalHours(), -1);
    // Not-a-date-time absorbs the other operand, and it equals itself, so the comparison can be
    // made with EXPECT_EQ.
    EXPECT_EQ(hour + nadt, nadt);
    // Neither less than nor equal to an hour, yet <= holds, so <= must not be replaced by "less or
    // equal" spelled out.
    EXPECT_FALSE(nadt < hour);
    EXPECT_TRUE(nadt <= hour);
    EXPECT_LT(TimeInterval::FromMicroseconds(detail::kNegInfinityTicks), hour);
    TimeInterval sum;
    sum += hour;
    sum -= TimeInterval(0, 30, 0);
    EXPECT_EQ(sum.TotalMinutes(), 30);
}

TEST(TimeIntervalTest, WithTimesDatesAndDateTimes) {
    const Time t2330(TimeDelta(23 * kHour + 30 * kMinute));
    // Wraps past midnight to 00:30, and the 900 microseconds are cut because they do not fill a
    // millisecond.
    EXPECT_EQ((t2330 + TimeInterval(L"PT1H0.0009S")).TotalMicroseconds(), 30 * kMinute);
    EXPECT_EQ((TimeInterval(0, 45, 0) + t2330).TotalMicroseconds(), 15 * kMinute);
    EXPECT_EQ((t2330 - TimeInterval(1, 0, 0)).TotalMicroseconds(), 22 * kHour + 30 * kMinute);
    // 47 hours hold one whole day; the other 23 do not move the date in either direction.
    EXPECT_EQ(Date(2024, 3, 5) + TimeInterval(L"P1DT23H"), Date(2024, 3, 6));
    EXPECT_EQ(Date(2024, 3, 5) - TimeInterval(L"PT47H"), Date(2024, 3, 4));
    // 2024 is a leap year, so two days after 28 February is 1 March.
    EXPECT_EQ(TimeInterval(L"P2D") + Date(2024, 2, 28), Date(2024, 3, 1));
    EXPECT_THROW(Date(9999, 12, 31) + TimeInterval(L"P1D"), DateTimeWarning);
    const DateTime dt(2024, 3, 5, 23, 0, 0);
    // 1500 microseconds are cut to 1000, and the 2 hours carry into the next date.
    EXPECT_EQ(dt + TimeInterval(L"PT2H0.0015S"),
              DateTime(2024, 3, 6, 1, 0, 0, FractionalSeconds(1000)));
    EXPECT_EQ(TimeInterval(L"PT1H") + dt, DateTime(2024, 3, 6, 0, 0, 0));
    EXPECT_EQ(dt - TimeInterval(L"P1D"), DateTime(2024, 3, 4, 23, 0, 0));
    // Unlike adding two intervals, which passes the special value on, shifting a special date-time
    // throws.
    EXPECT_THROW(DateTime::NotADateTime() + TimeInterval(L"PT1H"), DateTimeWarning);
    // One hour leads past the last day and one millisecond before the first, so both ends of the
    // calendar are checked.
    EXPECT_THROW(DateTime(9999, 12, 31, 23, 0, 0) + TimeInterval(L"PT1H"), DateTimeWarning);
    EXPECT_THROW(DateTime(1400, 1, 1, 0, 0, 0) - TimeInterval(L"PT0.001S"), DateTimeWarning);
}

TEST(TimeIntervalTest, Validation) {
    EXPECT_TRUE(ValidateTimeInterval(L"P1DT2H", false));
    EXPECT_TRUE(ValidateTimeInterval(L"\"pt-1.5s\"", false));
    // Stricter than FromString, which accepts a plus sign.
    EXPECT_FALSE(ValidateTimeInterval(L"P+1D", false));
    // Any character in place of the decimal point would pass if the dot in the pattern were not
    // escaped.
    EXPECT_FALSE(ValidateTimeInterval(L"PT1x5S", false));
    EXPECT_FALSE(ValidateTimeInterval(L"P1Y", false));
    EXPECT_TRUE(ValidateTimeInterval(L"P1Y", true));
    // The flag admits years and months but not the unit-words form.
    EXPECT_FALSE(ValidateTimeInterval(L"1 day", true));
}

TEST(TimeIntervalTest, ListsAndStreams) {
    const OptArray<TimeInterval> list{TimeInterval(0, 0, 0, 1, 500000), boost::none};
    EXPECT_EQ(ToWString(list), L"P0DT0H0M1.5S,null");
    // An item other than an interval can still read as absent, as "NULL" and "nope" do here.
    const auto read = DeStringify<OptArray<TimeInterval>>::FromString(L"PT1H,NULL,nope");
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->TotalHours(), 1);
    EXPECT_FALSE(read[2]);
    // Items are read in the ISO form, so unit words fail the whole list, and so does the space
    // before null in the next case.
    EXPECT_THROW(DeStringify<OptArray<TimeInterval>>::FromString(L"PT1H,1 day"), DeStringifyError);
    EXPECT_THROW(DeStringify<OptArray<TimeInterval>>::FromString(L"PT1H, null"), DeStringifyError);

    std::wostringstream wide;
    wide << TimeInterval(L"PT90M");
    EXPECT_EQ(wide.str(), L"P0DT1H30M0S");
    std::ostringstream narrow;
    narrow << list;
    EXPECT_EQ(narrow.str(), "P0DT0H0M1.5S,null");
    // A word ends at white space, so the first read stops after "P1D" and the list, written
    // without spaces, is taken whole by the second.
    std::istringstream in("P1D PT1S,null");
    TimeInterval day;
    OptArray<TimeInterval> more;
    in >> day >> more;
    EXPECT_EQ(day.TotalHours(), 24);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0]->TotalSeconds(), 1);
}

}  // namespace
}  // namespace ovra
