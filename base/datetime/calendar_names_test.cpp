/*
 * Checks the names of days and months, the process-wide UTC offset with its texts, and the stop
 * watch. The offset is tested in two ways: by setting it directly in this process, and by starting
 * this same program again under a chosen time zone. In the second case a disabled probe test
 * prints one line, which the parent reads through a pipe and compares with the expected text.
 */
#include "base/datetime/calendar_names.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/datetime/date_time.h"
#include "base/datetime/date_time_format.h"
#include "base/datetime/stop_watch.h"
#include "base/datetime/utc_offset.h"
#include "base/text/encoding.h"

namespace ovra {
namespace {

TEST(CalendarNamesTest, DaysOfTheWeek) {
    EXPECT_EQ(DayOfWeek(7).ToIntValue(), 255);
    // Taken as unsigned, -1 is far above 6, so the constructor's single upper bound catches it
    // too.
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
        // The case texts are plain ASCII, so cutting each wide character to a char loses nothing.
        for (const wchar_t* p = c.text; *p; ++p) narrow.push_back(static_cast<char>(*p));
        EXPECT_EQ(MonthNameFromString(BinaryStringView(narrow)).ToIntValue(), c.value) << c.text;
    }
}

// The offset is shared by the whole process, so the value found before a test body runs is put
// back afterwards; otherwise later tests would run with the last one set.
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
        // Less than an hour west of UTC: the hours are 0, the sign is still the offset's.
        {-30 * kMinute, L"-0030", L"-00:30", -30, 0},
        {-59 * kMinute, L"-0059", L"-00:59", -59, 0},
        {-570 * kMinute, L"-0930", L"-09:30", -570, -9},
        {345 * kMinute, L"+0545", L"+05:45", 345, 5},
        {30 * kMinute, L"+0030", L"+00:30", 30, 0},
        // Less than a minute: written as no offset at all, never as "-00".
        {-30 * detail::kMicrosPerSecond, L"+00", L"+00:00", 0, 0},
    };
    for (const auto& c : cases) {
        SetUTCOffset(TimeDelta(c.offset));
        EXPECT_EQ(UTCOffsetStr(), c.short_text);
        EXPECT_EQ(UTCOffsetStrWithMinutes(), c.long_text);
        // Minutes and hours are cut towards zero: -210 minutes gives -3 hours, and -30 seconds
        // gives 0 minutes.
        EXPECT_EQ(UTCOffsetInMinutes(), c.minutes);
        EXPECT_EQ(UTCDifference(), c.hours);
        // The boost duration keeps the full offset, including the 30 seconds that the texts and
        // the minute count drop.
        EXPECT_EQ(UTCOffsetPosix().total_microseconds(), c.offset);
        EXPECT_EQ(UTCOffset(), UTCOffsetPosix());
    }
}

// Run in a child process by the next test, with TZ set: the offset the library took from
// the zone when it was loaded, and whether a date-time it wrote reads back unmoved.
TEST(UtcOffsetProbe, DISABLED_ReportTheOffsetTakenAtLoad) {
    const DateTime sample(2024, 3, 5, 7, 8, 9);
    const std::wstring zoned = sample.ToStringWithTimezone();
    std::wstring back;
    // A text the reader refuses gets a word of its own, so the parent can tell it from a value
    // that came back shifted.
    try {
        back = DateTimeFormatter::FromString(zoned, DATETIME_WITH_TIMEZONE_FORMAT) == sample
                   ? L"same"
                   : L"moved";
    } catch (const Exception&) {
        back = L"unread";
    }
    const std::wstring line = L"offset " + UTCOffsetStr().to_string() + L" " +
                              UTCOffsetStrWithMinutes().to_string() + L" " +
                              std::to_wstring(UTCOffsetInMinutes()) + L" " + zoned + L" " + back;
    std::printf(
        "%s\n",
        EncodeString<Encoding::UTF8>(line.data(), line.size(), ExceptionThrowPolicy()).c_str());
}

// The probe's line, from this test program run with the zone `tz`.
std::string ProbeLine(const std::string& tz) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // An inherited TZ is left out, so that the one added below is the only one the child sees.
        if (std::string(*e).rfind("TZ=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("TZ=" + tz);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must not change until the child has been
    // started.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=UtcOffsetProbe.*";
    // The probe's DISABLED_ prefix keeps it out of ordinary runs, so the child has to ask for it.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // The end of input comes only when nobody holds the write end any more, so the parent must
    // close its own copy first or this loop would never finish.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    // Tested only here so that both pipe ends are closed on this path as well; with no child
    // started, the read above ends at once.
    if (spawned != 0) return "not started";
    int status = -1;
    ::waitpid(pid, &status, 0);
    // The test framework prints lines of its own around the report, so the report is cut out from
    // its first word to the end of its line.
    const std::size_t at = text.find("offset ");
    if (at == std::string::npos) return "no report: " + text;
    return text.substr(at, text.find('\n', at) - at);
}

// A POSIX zone states what is added to local time to reach UTC, so its sign is the opposite of the
// offset's: 9:30 means -570 minutes. Each zone needs a new process because the offset is taken at
// load.
TEST_F(UtcOffsetTest, TakenFromTheSystemZoneWithItsSign) {
    struct Case {
        const char* tz;
        const char* line;
    } cases[] = {
        {"<-0030>0:30", "offset -0030 -00:30 -30 2024-03-05 07:08:09-0030 same"},
        {"<-0930>9:30", "offset -0930 -09:30 -570 2024-03-05 07:08:09-0930 same"},
        {"<+0545>-5:45", "offset +0545 +05:45 345 2024-03-05 07:08:09+0545 same"},
        {"UTC0", "offset +00 +00:00 0 2024-03-05 07:08:09+00 same"},
        // Written with its sign; the reader takes zone minutes in steps of 15 only.
        {"<-0059>0:59", "offset -0059 -00:59 -59 2024-03-05 07:08:09-0059 unread"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProbeLine(c.tz), c.line) << c.tz;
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
    // The first reading may be zero if the clock has not moved since the start.
    EXPECT_GE(first.TotalMicroseconds(), 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(watch.LastResult(), second);
    // The extra second leaves room for a delay between the restart and the stop.
    watch.Start();
    EXPECT_LE(watch.Stop(), second + DateTimeDelta(steps::Seconds(1)));
}

}  // namespace
}  // namespace ovra
