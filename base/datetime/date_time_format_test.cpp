/*
 * Checks that dates, times and date-times turn into the expected text and back, by pattern, by
 * default format, through the string conversion templates and through streams. Many cases share
 * one fixed sample value and compare whole strings, so padding, separators and omitted parts are
 * checked together. Zone texts depend on the process-wide UTC offset, so a case that writes one
 * sets the offset first through a scope object. The buffer cases check what is left in memory as
 * well as what is returned, and some reading cases check refused input.
 */
#include "base/datetime/date_time_format.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/datetime/date_time_stringify.h"
#include "base/datetime/date_time_test_support.h"
#include "base/datetime/date_time_warning.h"
#include "base/datetime/utc_offset.h"
#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra {
namespace {

using datetime_test::kHour;
using datetime_test::UtcOffsetScope;

// The fraction is in microseconds: 120000 prints as 120 by %f, 120000 by %F, 120000000 by %n and
// .120 by %N.
const DateTime kSample(2024, 3, 5, 7, 8, 9, FractionalSeconds(120000));

TEST(DateTimeFormatTest, DefaultFormats) {
    EXPECT_EQ(DEF_DATE_FORMAT, L"%Y-%m-%d");
    EXPECT_EQ(DEF_DATETIME_FORMAT, L"%Y-%m-%d%T%H:%M:%S%N");
    EXPECT_EQ(DATETIME_WITHOUT_TIMEZONE_FORMAT, L"%Y-%m-%d%T%H:%M:%S%N");
    EXPECT_EQ(DATETIME_WITH_TIMEZONE_FORMAT, L"%Y-%m-%d%T%H:%M:%S%N%z");
    EXPECT_EQ(DATETIME_WITH_FULL_TIMEZONE_FORMAT, L"%Y-%m-%d%T%H:%M:%S%N%:z");
    EXPECT_EQ(STR_NOT_A_DATETIME, L"not-a-datetime");
    EXPECT_EQ(STR_NOT_A_DATE, L"not-a-datetime");
    // The lengths are variables of their own beside the texts, so they are checked separately;
    // "not-a-datetime" has 14 characters.
    EXPECT_EQ(STRLEN_NOT_A_DATETIME, 14);
    EXPECT_EQ(STRLEN_NOT_A_DATE, 14);
}

TEST(DateTimeFormatTest, EveryPlaceholder) {
    // %z and %:z print the process-wide offset, not something held by the value, so it is pinned
    // here to make the zone row independent of the machine.
    UtcOffsetScope offset(3 * kHour);
    // The later rows fix the edge cases of the pattern scan: a lone % at the end vanishes, an
    // unknown letter is swallowed with its %, and "%:" without z is dropped while the character
    // after it stays, so "%:x" gives "x".
    struct Case {
        const wchar_t* format;
        const wchar_t* text;
    } cases[] = {
        {L"%Y-%m-%d%T%H:%M:%S%N", L"2024-03-05 07:08:09.120"},
        {L"%Y|%y|%m|%d", L"2024|24|03|05"},
        {L"%H-%M-%S", L"07-08-09"},
        {L"%f|%F|%n", L"120|120000|120000000"},
        {L"%a %d %b %y", L"Tue 05 Mar 24"},
        {L"%z|%:z", L"+03|+03:00"},
        {L"100%%", L"100%"},
        {L"abc%", L"abc"},
        {L"%Q", L""},
        {L"%:x", L"x"},
        {L"%:", L""},
        {L"%T", L" "},
        {L"день %d", L"день 05"},
    };
    for (const auto& c : cases) EXPECT_EQ(kSample.ToString(c.format), c.text) << c.format;
    // 2005 mod 100 is 5, which must still be padded to two digits.
    EXPECT_EQ(DateTime(2005, 1, 1, 0, 0, 0).ToString(L"%y"), L"05");
    // The weekday follows the Gregorian rules carried back before their introduction: by them 1
    // January 1400 is a Wednesday.
    EXPECT_EQ(DateTime(1400, 1, 1, 0, 0, 0).ToString(L"%Y %a"), L"1400 Wed");
}

// %N picks its width from the value: nothing for 0, three digits when the microseconds divide by
// 1000 (1000 gives .001), otherwise six (1 gives .000001).
TEST(DateTimeFormatTest, FractionPlaceholderN) {
    struct Case {
        int64_t micros;
        const wchar_t* text;
    } cases[] = {
        {0, L""}, {120000, L".120"}, {123456, L".123456"}, {1000, L".001"}, {1, L".000001"}};
    for (const auto& c : cases) {
        const DateTime t(2024, 3, 5, 7, 8, 9, FractionalSeconds(c.micros));
        EXPECT_EQ(t.ToString(L"%N"), c.text);
        EXPECT_EQ(t.ToString(), L"2024-03-05 07:08:09" + std::wstring(c.text));
    }
}

TEST(DateTimeFormatTest, ZoneTextsFollowTheOffset) {
    {
        // 330 minutes are 5 h 30 min. %z adds minutes only when they are not zero, so this gives
        // +0530 where three whole hours give +03.
        UtcOffsetScope offset(330 * detail::kMicrosPerMinute);
        EXPECT_EQ(kSample.ToString(L"%z %:z"), L"+0530 +05:30");
        // The offset changes only the suffix; the clock digits stay 07:08:09.120 because the value
        // is already local time.
        EXPECT_EQ(kSample.ToStringWithTimezone(), L"2024-03-05 07:08:09.120+0530");
        EXPECT_EQ(DateTimeFormatter::ToString(kSample, true), L"2024-03-05 07:08:09.120+0530");
    }
    // The first scope has ended with its block, so the two offsets do not overlap.
    UtcOffsetScope offset(-5 * kHour);
    EXPECT_EQ(kSample.ToString(DATETIME_WITH_FULL_TIMEZONE_FORMAT),
              L"2024-03-05 07:08:09.120-05:00");
    EXPECT_EQ(DateTimeFormatter::ToString(kSample, false), L"2024-03-05 07:08:09.120");
}

// A date-time written in a zone reads back as the same instant, in that zone and in UTC.
TEST(DateTimeFormatTest, ZonedTextsReadBackAsTheSameInstant) {
    constexpr int64_t kMinute = detail::kMicrosPerMinute;
    // Offsets of less than an hour below zero are the delicate ones: their hour part is 0 and
    // carries no sign, so the minus of "-0030" has to come from the whole offset.
    struct Case {
        int64_t offset;
        const wchar_t* suffix;
    } cases[] = {
        {-30 * kMinute, L"-0030"}, {-45 * kMinute, L"-0045"},
        {-15 * kMinute, L"-0015"}, {-570 * kMinute, L"-0930"},
        {345 * kMinute, L"+0545"}, {30 * kMinute, L"+0030"},
        {-5 * kHour, L"-05"},      {0, L"+00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.suffix));
        // Declared outside the inner block, because the texts written under one offset are read
        // again under another.
        std::wstring zoned, full;
        {
            UtcOffsetScope offset(c.offset);
            zoned = kSample.ToStringWithTimezone();
            // The two formats take different routes when read: the one with %z goes to the fast
            // default reader, the one with %:z to the general pattern walker. Both must agree.
            full = kSample.ToString(DATETIME_WITH_FULL_TIMEZONE_FORMAT);
            EXPECT_EQ(zoned, L"2024-03-05 07:08:09.120" + std::wstring(c.suffix));
            EXPECT_EQ(DateTimeFormatter::FromString(zoned, DATETIME_WITH_TIMEZONE_FORMAT), kSample);
            EXPECT_EQ(DateTimeFormatter::FromString(full, DATETIME_WITH_FULL_TIMEZONE_FORMAT),
                      kSample);
        }
        UtcOffsetScope utc(0);
        // UTC is local time minus the offset: 07:08:09.120 at -0030 becomes 07:38:09.120, and at
        // +0545 it becomes 01:23:09.120.
        const DateTime inUtc = kSample - DateTimeDelta(TimeDelta(c.offset));
        EXPECT_EQ(DateTimeFormatter::FromString(zoned, DATETIME_WITH_TIMEZONE_FORMAT), inUtc);
        EXPECT_EQ(DateTimeFormatter::FromString(full, DATETIME_WITH_FULL_TIMEZONE_FORMAT), inUtc);
    }
}

// Special values are decided before the pattern is looked at, so even a format without
// placeholders yields their words.
TEST(DateTimeFormatTest, SpecialValuesIgnoreTheFormat) {
    for (const wchar_t* format : {L"%Y", L"", L"x"}) {
        EXPECT_EQ(DateTime::PosInfinity().ToString(format), L"infinity");
        EXPECT_EQ(DateTime::NegInfinity().ToString(format), L"-infinity");
        EXPECT_EQ(DateTime::NotADateTime().ToString(format), L"not-a-datetime");
    }
    EXPECT_EQ(DateTime::NotADateTime().ToString(), L"not-a-datetime");
    EXPECT_EQ(DateTime::PosInfinity().ToStringWithTimezone(), L"infinity");
}

TEST(DateTimeFormatTest, ComponentsOutsideTheCalendarWriteNothing) {
    // The library never makes such a value; only raw ticks do (the year 10000).
    const DateTime beyond =
        DateTime::FromTicks(DateTime(9999, 12, 31, 0, 0, 0).Ticks() + 2 * detail::kMicrosPerDay);
    // Two days after 9999-12-31 is out of range, so each date placeholder writes nothing while the
    // literal characters remain: two hyphens, three spaces, then the hour 00.
    EXPECT_EQ(beyond.ToString(L"%Y-%m-%d %a %b %H"), L"--   00");
}

// Two buffer contracts stand side by side: the method of DateTime throws when the text does not
// fit, while the formatter classes cut it off silently.
TEST(DateTimeFormatTest, BufferForms) {
    wchar_t buffer[40];
    // A special text fits exactly, without terminator.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(DateTime::PosInfinity().ToString(buffer, 8), L"infinity");
    // The character after the given size must be untouched, which shows that no terminator was
    // written.
    EXPECT_EQ(buffer[8], L'#');
    try {
        DateTime::PosInfinity().ToString(buffer, 7);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"The buffer provided is not sufficient to fit current DateTime value!");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    const DateTime whole(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(whole.ToString(buffer, 19), L"2024-03-05 07:08:09");
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // The full text has 23 characters. A size of 21 holds the 19 up to the seconds but not the 4
    // of ".120", and the fraction is left out whole, not cut.
    EXPECT_THROW(kSample.ToString(buffer, 21), Exception);
    // The pieces that fitted stay: everything up to the seconds.
    EXPECT_EQ(std::wstring(buffer, 20), L"2024-03-05 07:08:09#");
    // wcsncpy semantics.
    wchar_t small[5];
    // Compared as pointers: the call returns the destination itself. The five characters have no
    // terminator, so the next check passes the length.
    EXPECT_EQ(DateTimeFormatter::ToString(whole, small, 5), small);
    EXPECT_EQ(std::wstring(small, 5), L"2024-");
    wchar_t large[25];
    std::fill(std::begin(large), std::end(large), L'#');
    DateFormatter::ToString(whole, large, 25);
    EXPECT_EQ(std::wstring(large), L"2024-03-05 07:08:09");
    // The text ends at index 18; a zero at the last index shows that the whole rest was filled,
    // not just one terminator set.
    EXPECT_EQ(large[24], L'\0');
}

TEST(DateTimeFormatTest, DateTexts) {
    EXPECT_EQ(Date(2024, 3, 5).ToString(), L"2024-03-05");
    // A date is formatted as its midnight, so hours and minutes are 00 and %N adds nothing.
    EXPECT_EQ(Date(2024, 3, 5).ToString(L"%Y%m%d %H:%M%N"), L"20240305 00:00");
    EXPECT_EQ(Date::FromDayNumber(0xFFFFFFFE).ToString(), L"not-a-datetime");
    EXPECT_EQ(Date::PosInfinity().ToString(), L"infinity");
    EXPECT_EQ(Date::NegInfinity().ToString(L"%Y"), L"-infinity");
    EXPECT_EQ(DateFormatter::ToString(Date(1400, 1, 1)), L"1400-01-01");
    std::string bytes;
    StlContainerAllocator<std::string> out(bytes);
    EXPECT_EQ(Date(2024, 12, 31).ToString(out), "2024-12-31");
    EXPECT_EQ(ToBinaryString(Date(2024, 1, 2)), "2024-01-02");
}

TEST(DateTimeFormatTest, TimeTexts) {
    const Time t25(TimeDelta(25 * kHour));
    EXPECT_EQ(t25.ToString(), L"01:00:00");  // the next day's hour
    EXPECT_EQ(ToWString(t25), L"25:00:00");  // not reduced to a day
    // 9123456 microseconds are 9 seconds and a fraction of 123456.
    const Time t(TimeDelta(7 * kHour + 8 * detail::kMicrosPerMinute + 9123456));
    EXPECT_EQ(t.ToString(), L"07:08:09.123456");
    EXPECT_EQ(ToWString(t), L"07:08:09.123456");
    EXPECT_EQ(ToWString(Time(TimeDelta(-90 * detail::kMicrosPerMinute))), L"-1:-30:00");
    EXPECT_EQ(ToWString(Time::PosInfinity()), L"");
    EXPECT_EQ(Time::PosInfinity().ToString(), L"infinity");
    EXPECT_EQ(TimeFormatter::ToString(t, L"%H-%M"), L"07-08");
    // A time is placed on the current local date before formatting, so date placeholders print
    // today.
    EXPECT_EQ(Time::Midnight().ToString(L"%Y-%m-%d"), Date::Current().ToString());
    UtcOffsetScope offset(2 * kHour);
    EXPECT_EQ(TimeFormatter::ToString(t, true), L"07:08:09.123456+02");
}

TEST(DateTimeFormatTest, StringifyInstances) {
    EXPECT_EQ(ToWString(kSample), L"2024-03-05 07:08:09.120");
    EXPECT_EQ(ToWString(DateTime::NegInfinity()), L"-infinity");
    // Weekdays count from Sunday as 0, so 3 is Wednesday; months count from 1, so 13 is out of
    // range and gives a word instead of an error.
    EXPECT_EQ(ToWString(DayOfWeek(3)), L"Wed");
    EXPECT_EQ(ToWString(MonthName(13)), L"Unknown");
    EXPECT_EQ(DeStringify<MonthName>::FromString(L"Oct").ToIntValue(), 10);
    EXPECT_EQ(Format(L"%1% / %2%", Date(2024, 1, 2), kSample),
              L"2024-01-02 / 2024-03-05 07:08:09.120");
}

TEST(DateTimeFormatTest, OptionalArrays) {
    OptArray<Date> dates{Date(2024, 1, 2), boost::none};
    EXPECT_EQ(ToWString(dates), L"2024-01-02,null");
    EXPECT_EQ(ToWString(OptArray<Date>()), L"");
    const auto read = DeStringify<OptArray<Date>>::FromString(L"2024-01-02,N/A");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(*read[0], Date(2024, 1, 2));
    EXPECT_FALSE(read[1]);
    // The blank makes the item " null", which is not taken as a missing value and then fails as a
    // date. Blanks around a real date are accepted, as shown below.
    EXPECT_THROW(DeStringify<OptArray<Date>>::FromString(L"2024-01-02, null"), DeStringifyError);
    // A trailing comma opens another item, and an item without text is an error, not a missing
    // value.
    EXPECT_THROW(DeStringify<OptArray<Date>>::FromString(L"2024-01-02,"), DeStringifyError);
    EXPECT_TRUE(DeStringify<OptArray<Date>>::FromString(L"").empty());
    const auto trimmed = DeStringify<OptArray<Date>>::FromString(L" 2024-01-02 ,nothing");
    EXPECT_EQ(*trimmed[0], Date(2024, 1, 2));

    OptArray<DateTime> stamps{kSample, boost::none, DateTime::PosInfinity()};
    const std::wstring text = ToWString(stamps);
    EXPECT_EQ(text, L"2024-03-05 07:08:09.120,null,infinity");
    EXPECT_TRUE(DeStringify<OptArray<DateTime>>::FromString(text) == stamps);

    OptArray<Time> times{Time(TimeDelta(kHour + 500000)), boost::none};
    EXPECT_EQ(ToWString(times), L"01:00:00.500,null");
    EXPECT_TRUE(DeStringify<OptArray<Time>>::FromString(L"01:00:00.500,null") == times);
    try {
        detail::DeStringifyImpl<Date>(L"2024-13-01");
        ADD_FAILURE();
    } catch (const DeStringifyError& e) {
        // The parser's own message is embedded in the conversion error, so it is searched for
        // instead of compared whole.
        EXPECT_NE(e.ErrorMessage().find(L"Month value '13' is out of range"), std::wstring::npos);
    }
}

TEST(DateTimeFormatTest, Streams) {
    std::wostringstream wide;
    wide << kSample << L'|' << Date(2024, 1, 2) << L'|' << Time(TimeDelta(kHour));
    EXPECT_EQ(wide.str(), L"2024-03-05 07:08:09.120|2024-01-02|01:00:00");
    std::ostringstream narrow;
    narrow << kSample << '|' << OptArray<Date>{Date(2024, 1, 2), boost::none};
    EXPECT_EQ(narrow.str(), "2024-03-05 07:08:09.120|2024-01-02,null");

    // One stream feeds three reads: the date-time takes date and time across the blank, then the
    // date and the time take one word each, leaving "next" unread.
    std::wistringstream line(L"2024-03-05 07:08:09.120\n2024-01-02 10:00:00 next");
    DateTime t;
    line >> t;
    EXPECT_EQ(t, kSample);
    Date d;
    line >> d;  // one word
    EXPECT_EQ(d, Date(2024, 1, 2));
    Time tm;
    line >> tm;
    EXPECT_EQ(tm, Time(TimeDelta(10 * kHour)));

    std::istringstream bytes("12:30:00 2024-02-29,null");
    Time bt;
    bytes >> bt;
    EXPECT_EQ(bt.TotalMicroseconds(), 12 * kHour + 30 * detail::kMicrosPerMinute);
    // The list starts with one element to show that reading replaces the contents and does not
    // append.
    OptArray<Date> list{Date(2000, 1, 1)};
    bytes >> list;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0], Date(2024, 2, 29));

    std::wistringstream bad(L"2024-13-01");
    Date untouched(2020, 1, 1);
    EXPECT_THROW(bad >> untouched, DateTimeWarning);
    // The target is assigned only after a successful parse, so a failed read keeps its old value.
    EXPECT_EQ(untouched, Date(2020, 1, 1));
}

}  // namespace
}  // namespace ovra
