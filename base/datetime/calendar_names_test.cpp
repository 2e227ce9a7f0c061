#include "base/datetime/calendar_names.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/datetime/stop_watch.h"
#include "base/datetime/utc_offset.h"

namespace ovra {
namespace {

TEST(CalendarNamesTest, DaysOfTheWeek) {
    EXPECT_EQ(DayOfWeek(7).ToIntValue(), 255);
    EXPECT_EQ(DayOfWeek(-1).ToIntValue(), 255);
    EXPECT_EQ(DayOfWeekToString(DayOfWeek(7)), L"Unknown");
    EXPECT_EQ(DayOfWeekToString(DayOfWeek(-1)), L"Unknown");
    EXPECT_EQ(DayOfWeekToString(DayOfWeek(0)), L"Sun");
    EXPECT_EQ(DayOfWeekToString(DayOfWeek(Saturday)), L"Sat");
    EXPECT_EQ(DayOfWeek().ToEnumValue(), InvalidDayOfWeek);
}

TEST(CalendarNamesTest, MonthNamesBothWays) {
    for (int v : {0, -1, 13}) EXPECT_EQ(MonthNameToString(MonthName(v)), L"Unknown") << v;
    EXPECT_EQ(MonthNameToString(MonthName(12)), L"Dec");
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {{L"Mar", 3},   {L"MAR", 3},    {L"Jan", 1}, {L"DEC", 12},    {L"mar", -1},
                 {L" Mar", -1}, {L"March", -1}, {L"", -1},   {L"Unknown", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(MonthNameFromString(StringView(c.text)).ToIntValue(), c.value) << c.text;
        std::string narrow;
        for (const wchar_t* p = c.text; *p; ++p) narrow.push_back(static_cast<char>(*p));
        EXPECT_EQ(MonthNameFromString(BinaryStringView(narrow)).ToIntValue(), c.value) << c.text;
    }
}

class UtcOffsetTest : public ::testing::Test {
protected:
    void TearDown() override { SetUTCOffset(TimeDelta(saved_)); }
    int64_t saved_ = detail::UTCOffsetTicks();
};

TEST_F(UtcOffsetTest, TextsOfWholeAndPartialHours) {
    constexpr int64_t kMinute = detail::kMicrosPerMinute;
    struct Case {
        int64_t offset;
        const wchar_t* short_text;
        const wchar_t* long_text;
        int minutes, hours;
    } cases[] = {
        {180 * kMinute, L"+03", L"+03:00", 180, 3},
        {330 * kMinute, L"+0530", L"+05:30", 330, 5},
        {-210 * kMinute, L"-0330", L"-03:30", -210, -3},
        {0, L"+00", L"+00:00", 0, 0},
        {-30 * kMinute, L"+0030", L"+00:30", -30, 0},
    };
    for (const auto& c : cases) {
        SetUTCOffset(TimeDelta(c.offset));
        EXPECT_EQ(UTCOffsetStr(), c.short_text);
        EXPECT_EQ(UTCOffsetStrWithMinutes(), c.long_text);
        EXPECT_EQ(UTCOffsetInMinutes(), c.minutes);
        EXPECT_EQ(UTCDifference(), c.hours);
        EXPECT_EQ(UTCOffsetPosix().total_microseconds(), c.offset);
        EXPECT_EQ(UTCOffset(), UTCOffsetPosix());
    }
}

TEST_F(UtcOffsetTest, WholeHourDifference) {
    SetUTCDifference(3);
    EXPECT_EQ(UTCOffsetInMinutes(), 180);
    EXPECT_EQ(UTCOffsetStr(), L"+03");
    EXPECT_EQ(UTCOffsetStrWithMinutes(), L"+03:00");
    SetUTCDifference(-5);
    EXPECT_EQ(UTCOffsetStr(), L"-05");
    EXPECT_EQ(UTCOffsetStrWithMinutes(), L"-05:00");
    // Offsets of 100 hours or more are truncated in the texts only.
    SetUTCDifference(123);
    EXPECT_EQ(UTCOffsetStr(), L"+123");
    EXPECT_EQ(UTCDifference(), 123);
}

TEST(StopWatchTest, StopMeasuresFromTheSameStart) {
    StopWatch watch;
    const DateTimeDelta first = watch.Stop();
    // Busy-wait until the clock has visibly moved, so the second reading must be larger.
    const DateTime mark = DateTime::Now();
    while (DateTime::Now() == mark) {
    }
    const DateTimeDelta second = watch.Stop();
    EXPECT_GE(first.TotalMicroseconds(), 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(watch.LastResult(), second);
    watch.Start();
    EXPECT_LE(watch.Stop(), second + DateTimeDelta(steps::Seconds(1)));
}

}  // namespace
}  // namespace ovra
