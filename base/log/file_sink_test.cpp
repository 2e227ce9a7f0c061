/*
 * Exercises the file sink against real files: a test builds sinks over a temporary log folder,
 * sends records, then reads back the files, the folder names or the captured standard error. Sinks
 * of one stream share a state that lasts as long as one of them lives, so closing an inner block
 * makes the next sink start afresh with no file open. Files planted before the first Send take
 * part in the clean-up, which runs when a file is opened. Settings and the process's file size
 * limit outlive a sink, so the tests that change them put them back.
 */
#include "base/log/file_sink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/test_log_folder.h"
#include "base/process/named_mutex.h"
#include "base/text/allocator.h"

namespace ovra::log {
namespace {

namespace fs = boost::filesystem;
using testing::LogFolderTest;

const wchar_t kPartsKey[] = L"Ядро.Логирование.ЧастейФайловыхЛоговВДень";
const wchar_t kBufferKey[] = L"Ядро.Логирование.РазмерБуфераФайловыхЛогов";

// Goes back by whole days of 86400 seconds in microsecond ticks: 5 days ago subtracts
// 432,000,000,000 ticks. The tests pass formats that give digits and hyphens.
std::string DayName(int daysAgo, const wchar_t* format) {
    // The 64-bit operand matters: 86,400,000,000 does not fit a 32-bit int.
    const int64_t ticksPerDay = int64_t{86400} * 1000000;
    const DateTime day = DateTime::FromTicks(DateTime::Now().Ticks() - daysAgo * ticksPerDay);
    const std::wstring text = day.ToString(format);
    // Cuts every wide character down to one char, which is right for ASCII text only; a format
    // giving month names in another alphabet would come out garbled.
    return std::string(text.begin(), text.end());
}

class FileSinkTest : public LogFolderTest {
protected:
    std::wstring Folder() const { return fs::path(Logs()).wstring(); }
};

// No buffer size is set, so the limit is 0 and the file can be read right after Send, without a
// Flush.
TEST_F(FileSinkTest, EveryRecordReachesItsDayFileDuringItsSend) {
    FileSink sink(Folder(), L"events", L"log", true, 0);
    sink.Send(Record(L"first"));
    EXPECT_EQ(Lines(TodaysFile("events")), "INFO\tfirst\n");
    sink.Send(Record(L"второй", Error));
    // The six Cyrillic letters take two bytes each, so the second message is 12 bytes long in the
    // file.
    EXPECT_EQ(Lines(TodaysFile("events")),
              "INFO\tfirst\nERROR\t\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB9\n");
    EXPECT_EQ(Names(Logs()), std::vector<std::string>{DayName(0, L"%Y%m%d")});
}

// With the prefix "P", the names "events" and "P-events" both end as "P-events" and share one
// file; the tagged constructor keeps "events" as it is, which makes a separate stream.
TEST_F(FileSinkTest, ThePrefixGoesBeforeTheStreamWordUnlessItIsThereOrPrefixed) {
    logging::SetLogFilePrefix(L"P");
    {
        FileSink plain(Folder(), L"events", L"log", false, 0);
        plain.Send(Record(L"a"));
        FileSink already(Folder(), L"P-events", L"log", false, 0);
        already.Send(Record(L"b"));
        FileSink prefixed(FileSink::PREFIXED, Folder(), L"events", L"log", false, 0);
        prefixed.Send(Record(L"c"));
    }
    EXPECT_EQ(Names(Logs()), (std::vector<std::string>{"P-events.log", "events.log"}));
    // Both temporary sinks live until the comparison is done, so two living states are compared
    // and not a reused address.
    EXPECT_NE(FileSink(Folder(), L"events", L"log", false, 0).Data(),
              FileSink(FileSink::PREFIXED, Folder(), L"events", L"log", false, 0).Data());
    EXPECT_EQ(Lines(Logs() / "P-events.log"), "INFO\ta\nINFO\tb\n");
    EXPECT_EQ(Lines(Logs() / "events.log"), "INFO\tc\n");

    FileSink rotating(Folder(), L"errors", L"log", true, 0);
    rotating.Send(Record(L"d"));
    // In the rotating form the prefix follows the date: <YYYY-MM-DD>_P-errors.log.
    EXPECT_EQ(Lines(TodaysFile("P-errors")), "INFO\td\n");
}

// Writes the bare message, so that sizes and lost characters can be counted exactly. The line end
// is added by the sink: a message of 60 characters becomes 61 bytes.
void MessageOnly(const Allocator<wchar_t>& out, const LogRecord& record) {
    ovra::detail::WriteText(out, record.Message().data(), record.Message().size());
}

TEST_F(FileSinkTest, AFullPartIsContinuedInTheNextOne) {
    FileSink sink(Folder(), L"events", L"log", true, 0);
    sink.SetFormatter(MessageOnly);
    sink.SetFileSize(100);
    sink.SetFileSize(0);  // ignored
    EXPECT_EQ(sink.Data()->maxFileSize, 100u);
    const std::wstring line(60, L'x');
    // Before the second Send the part holds 61 bytes, below 100, and grows to 122; before the
    // third it holds 122, so that line opens part 001.
    sink.Send(Record(line));
    sink.Send(Record(line));  // the size is checked before a write: part 0 passes 100 bytes
    sink.Send(Record(line));
    const fs::path day = Logs() / DayName(0, L"%Y%m%d");
    const std::string date = DayName(0, L"%Y-%m-%d");
    EXPECT_EQ(Names(day),
              (std::vector<std::string>{date + "_events.log", date + "_events_001.log"}));
    const std::string x = std::string(60, 'x') + "\n";
    EXPECT_EQ(test::TempFolder::ReadFile(day / (date + "_events.log")), x + x);
    EXPECT_EQ(test::TempFolder::ReadFile(day / (date + "_events_001.log")), x);
}

TEST_F(FileSinkTest, SurplusPartsGoLowestFirst) {
    // Send reads this setting anew before it takes the stream's lock, so setting it before the
    // first Send is enough.
    Config::Instance().Set(kPartsKey, L"3");
    const fs::path day = Logs() / DayName(0, L"%Y%m%d");
    const std::string date = DayName(0, L"%Y-%m-%d");
    data_.Write("logs/" + DayName(0, L"%Y%m%d") + "/" + date + "_events.log", "0123456789");
    data_.Write("logs/" + DayName(0, L"%Y%m%d") + "/" + date + "_events_001.log", "0123456789");
    data_.Write("logs/" + DayName(0, L"%Y%m%d") + "/" + date + "_events_002.log", "0123456789");
    // Belongs to another stream in the same day folder: it must neither count among the parts nor
    // be removed.
    data_.Write("logs/" + DayName(0, L"%Y%m%d") + "/" + date + "_other.log", "0123456789");
    {
        FileSink sink(Folder(), L"events", L"log", true, 0);
        // Part 002 holds exactly 10 bytes, and a part that has just reached the limit already
        // counts as full, so the record goes to part 003. Four parts would exceed the 3 allowed,
        // so part 0 goes.
        sink.SetFileSize(10);
        sink.Send(Record(L"new part"));
    }
    Config::Instance().Set(kPartsKey, L"20");
    EXPECT_EQ(Names(day),
              (std::vector<std::string>{date + "_events_001.log", date + "_events_002.log",
                                        date + "_events_003.log", date + "_other.log"}));
    EXPECT_EQ(Lines(day / (date + "_events_003.log")), "INFO\tnew part\n");
}

TEST_F(FileSinkTest, PartNumbersAndListing) {
    struct Case {
        const char* name;
        uint64_t part;
    };
    // A number needs three digits or more: "_01" is taken as part of the name and gives 0, while
    // "_1234" is read whole. The date's "_" does no harm, as what follows it there is no number.
    const Case cases[] = {
        {"2024-03-12_events.log", 0},      {"2024-03-12_events_001.log", 1},
        {"2024-03-12_events_012.log", 12}, {"2024-03-12_events_1234.log", 1234},
        {"2024-03-12_events_01.log", 0},   {"events_007.log", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::PartNumber(c.name), c.part) << c.name;

    // Refused here are another stream's name (P-events, eventsX), something after the extension
    // (.log.1) and a two-digit number (_01). The two names that differ only in case need a
    // case-sensitive file system to be two files.
    for (const char* name :
         {"2024-03-12_events_010.log", "2024-03-12_events.log", "2024-03-12_events_002.log",
          "events.log", "2024-03-12_EVENTS.LOG", "2024-03-12_P-events.log",
          "2024-03-12_events.log.1", "2024-03-12_events_01.log", "2024-03-12_eventsX.log"}) {
        data_.Write(std::string("day/") + name, "");
    }
    std::vector<std::string> listed;
    for (const fs::path& file : detail::ListLogFiles(data_ / "day", L"events", L"log")) {
        listed.push_back(file.filename().string());
    }
    // Three files have part number 0 and are ordered by path, where "E" comes before "e" and the
    // digit "2" before both; parts 2 and 10 follow by number.
    EXPECT_EQ(listed, (std::vector<std::string>{"2024-03-12_EVENTS.LOG", "2024-03-12_events.log",
                                                "events.log", "2024-03-12_events_002.log",
                                                "2024-03-12_events_010.log"}));
    // Characters of the stream name are taken literally.
    data_.Write("day/2024-03-12_a.b.log", "");
    // If the dot of "a.b" were a pattern character, this file would match as well and the count
    // would be 2; likewise ".*" would list the whole folder.
    data_.Write("day/2024-03-12_aXb.log", "");
    EXPECT_EQ(detail::ListLogFiles(data_ / "day", L"a.b", L"log").size(), 1u);
    EXPECT_EQ(detail::ListLogFiles(data_ / "day", L".*", L"log").size(), 0u);
}

TEST_F(FileSinkTest, OldDayFoldersAreRemovedOnOpening) {
    const std::string five = DayName(5, L"%Y%m%d"), four = DayName(4, L"%Y%m%d");
    const std::string six = DayName(6, L"%Y%m%d");
    // A folder exactly as many days old as the retention already goes: with 5 days, this one is
    // removed and the one from 4 days ago stays.
    data_.Write("logs/" + five + "/" + DayName(5, L"%Y-%m-%d") + "_events.log", "old");
    data_.Write("logs/" + six + "/" + DayName(6, L"%Y-%m-%d") + "_events.log", "old");
    // The clean-up takes this stream's files alone, and a day folder goes only when nothing is
    // left in it. This file therefore keeps the six-day-old folder alive.
    data_.Write("logs/" + six + "/" + DayName(6, L"%Y-%m-%d") + "_errors.log", "other stream");
    data_.Write("logs/" + four + "/" + DayName(4, L"%Y-%m-%d") + "_events.log", "recent");
    data_.Write("logs/2001011/2001-01-01_events.log", "not eight digits");
    data_.Write("logs/20010230/2001-02-30_events.log", "no such date");
    data_.Write("logs/archive/2001-01-01_events.log", "not a day");
    // A link named like an old day leads outside the log folder: nothing there is touched.
    test::TempFolder outside;
    outside.Write("2000-01-01_events.log", "keep");
    fs::create_directory_symlink(outside.path(), Logs() / "20000101");

    FileSink sink(Folder(), L"events", L"log", true, 5);
    EXPECT_EQ(sink.Data()->retentionDays, 5);
    // The clean-up runs as this first record opens the file, not when the sink is built.
    sink.Send(Record(L"today"));
    std::vector<std::string> left{
        "20000101", "2001011", "20010230", four, six, DayName(0, L"%Y%m%d"), "archive"};
    // The day names depend on today's date, so their place among the fixed names is settled by
    // sorting.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(Logs()), left);
    EXPECT_EQ(Names(Logs() / six),
              std::vector<std::string>{DayName(6, L"%Y-%m-%d") + "_errors.log"});
    EXPECT_EQ(outside.Read("2000-01-01_events.log"), "keep");
}

TEST_F(FileSinkTest, ACleanUpHeldByAnotherWriterIsSkipped) {
    // Separators vanish, doubled ones too, but the root stays as an element of its own, hence the
    // leading "/".
    EXPECT_EQ(detail::MakeFileSyncName("/var//log/app", L"events"), L"/varlogappFileSync-events");
    const std::string old = DayName(10, L"%Y%m%d");
    data_.Write("logs/" + old + "/" + DayName(10, L"%Y-%m-%d") + "_events.log", "old");
    {
        // Another writer of the folder is cleaning up: this one leaves it alone.
        const auto held = NamedMutex::TryLock(detail::MakeFileSyncName(Logs(), L"events"), 0);
        // Stops the test when the lock was not obtained, since the checks below would then say
        // nothing about a held lock.
        ASSERT_TRUE(held.has_value());
        FileSink sink(Folder(), L"events", L"log", true, 5);
        sink.Send(Record(L"today"));
        EXPECT_TRUE(fs::exists(Logs() / old));
    }
    // The block has released both the lock and the earlier sink's state, so this sink has no open
    // file. Its first Send opens one and tries the clean-up again.
    FileSink sink(Folder(), L"events", L"log", true, 5);
    sink.Send(Record(L"today again"));
    EXPECT_FALSE(fs::exists(Logs() / old));
}

TEST_F(FileSinkTest, RetentionZeroKeepsEverythingAndNegativeMeansZero) {
    const std::string old = DayName(30, L"%Y%m%d");
    data_.Write("logs/" + old + "/" + DayName(30, L"%Y-%m-%d") + "_events.log", "old");
    FileSink sink(Folder(), L"events", L"log", true, -3);
    // A negative retention is stored as 0, which in the shared state means no removal, whereas 0
    // given to the constructor means the configured value.
    EXPECT_EQ(sink.Data()->retentionDays, 0);
    sink.Send(Record(L"today"));
    EXPECT_TRUE(fs::exists(Logs() / old));

    // 0 takes the configured retention; the last sink built decides for the stream.
    FileSink configured(Folder(), L"events", L"log", true, 0);
    // Read through the older sink on purpose: building the newer one changed the state they share,
    // from 0 to 5.
    EXPECT_EQ(sink.Data()->retentionDays, 5);
}

TEST_F(FileSinkTest, SinksOfOneStreamShareOneBuffer) {
    FileSink a(Folder(), L"events", L"log", true, 0);
    FileSink b(Folder(), L"events", L"log", true, 0);
    EXPECT_EQ(a.Data(), b.Data());
    // The limit belongs to the stream, so it holds for b as well, though it is set through a.
    a.SetBufferSize(1000000);
    a.Send(Record(L"opens the file"));  // the first write is due: no file is open yet
    b.Send(Record(L"from b"));
    a.Send(Record(L"from a"));
    EXPECT_EQ(Lines(TodaysFile("events")), "INFO\topens the file\n");
    // Writes the lines of both sinks, in the order they were sent.
    b.Flush();
    EXPECT_EQ(Lines(TodaysFile("events")), "INFO\topens the file\nINFO\tfrom b\nINFO\tfrom a\n");

    // A new day writes at once.
    a.Data()->dayEnd = 0;
    // A day end of 0 lies in the past, so the stream takes its file for an earlier day's and
    // writes now, far below the 1000000 characters. The date has not really changed, so the same
    // file is opened again.
    b.Send(Record(L"after midnight"));
    EXPECT_NE(Lines(TodaysFile("events")).find("after midnight"), std::string::npos);
}

// Folder and name joined without a separator would give ".../abc" for both sinks; the state must
// be looked up so that these two stay distinct.
TEST_F(FileSinkTest, StreamsWhoseKeyPartsRunTogetherStayApart) {
    FileSink first(Folder() + L"/a", L"bc", L"log", false, 0);
    FileSink second(Folder() + L"/ab", L"c", L"log", false, 0);
    EXPECT_NE(first.Data(), second.Data());
    first.Send(Record(L"one"));
    second.Send(Record(L"two"));
    EXPECT_EQ(Lines(Logs() / "a/bc.log"), "INFO\tone\n");
    EXPECT_EQ(Lines(Logs() / "ab/c.log"), "INFO\ttwo\n");
}

TEST_F(FileSinkTest, ARelativeFolderIsBelowTheWorkingFolder) {
    FileSink sink(L"logs", L"relative-probe", L"log", true, 0);
    EXPECT_EQ(sink.Data()->folder, fs::current_path() / "logs");
}

TEST_F(FileSinkTest, BufferSizes) {
    FileSink sink(Folder(), L"events", L"log", true, 0);
    sink.SetAsync();
    // The setting is in KiB and read at each SetAsync call: 5120 gives 5242880 characters, 10 is
    // raised to the least value of 64 and gives 65536, and 100 gives 102400.
    EXPECT_EQ(sink.Data()->bufferLimit, 5120u * 1024);
    Config::Instance().Set(kBufferKey, L"10");
    sink.SetAsync();
    EXPECT_EQ(sink.Data()->bufferLimit, 65536u);
    Config::Instance().Set(kBufferKey, L"100");
    sink.SetAsync();
    EXPECT_EQ(sink.Data()->bufferLimit, 102400u);
    Config::Instance().Set(kBufferKey, L"5120");
    sink.SetBufferSize(0);
    EXPECT_EQ(sink.Data()->bufferLimit, 0u);
}

TEST_F(FileSinkTest, AThrowingFormatterLeavesNothingOfItsLine) {
    FileSink sink(Folder(), L"events", L"log", true, 0);
    sink.SetBufferSize(1000000);
    sink.Send(Record(L"kept"));
    sink.SetFormatter([](const Allocator<wchar_t>& out, const LogRecord&) {
        // The 11 characters are already handed over when the exception leaves, so Send has to take
        // them back. Otherwise "after" would continue this half line.
        ovra::detail::WriteText(out, L"half a line", 11);
        throw std::runtime_error("formatter failed");
    });
    EXPECT_THROW(sink.Send(Record(L"lost")), std::runtime_error);
    sink.SetFormatter(LogFormatter());
    sink.Send(Record(L"after"));
    sink.Flush();
    EXPECT_EQ(Lines(TodaysFile("events")), "INFO\tkept\nINFO\tafter\n");
}

TEST_F(FileSinkTest, LostTextIsReportedOnceUntilWritingWorksAgain) {
    // The log folder is a file: nothing can be created below it.
    data_.Write("logs", "in the way");
    FileSink sink(Folder(), L"events", L"log", false, 0);
    sink.SetFormatter(MessageOnly);
    ::testing::internal::CaptureStderr();
    sink.Send(Record(L"one"));
    sink.Send(Record(L"two"));
    std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        reported.find("Log file \"" + data_.str() + "/logs/events.log\" could not be written"),
        std::string::npos)
        << reported;
    // "one" and its line end make the 4 characters. The report comes with the first loss, so it
    // does not count "two".
    EXPECT_NE(reported.find(": 4 characters of log text were lost"), std::string::npos) << reported;
    EXPECT_EQ(reported.find("could not be written", reported.find("could not be written") + 1),
              std::string::npos)
        << "reported twice: " << reported;

    fs::remove(Logs());
    ::testing::internal::CaptureStderr();
    // Text lost earlier is dropped and not kept for a retry, so the file starts with "three". This
    // success also re-arms the report for the next failure.
    sink.Send(Record(L"three"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(test::TempFolder::ReadFile(Logs() / "events.log"), "three\n");

    // A removed plain file is created again; a new failure is reported again.
    fs::remove_all(Logs());
    data_.Write("logs", "in the way");
    ::testing::internal::CaptureStderr();
    sink.Send(Record(L"four"));
    reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("could not be written"), std::string::npos) << reported;
}

TEST_F(FileSinkTest, AWriteTheFileRefusesIsReportedAndTheFileIsOpenedAgain) {
    FileSink sink(Folder(), L"events", L"log", false, 0);
    sink.SetFormatter(MessageOnly);
    // A first line long enough that the size limit below still lets the report through to
    // standard error, which the test captures into a file as well.
    const std::wstring first(1023, L'a');
    // With its line end this makes 1024 bytes, exactly the limit set below, so not one byte of the
    // next line fits.
    sink.Send(Record(first));
    // No file may grow past 1024 bytes: the log's next write fails with EFBIG.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again.
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ::testing::internal::CaptureStderr();
    sink.Send(Record(L"two"));
    const std::string reported = ::testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit is lifted, so that no write can meet the low limit with the default
    // action in force.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(reported.find("could not be written"), std::string::npos) << reported;
    EXPECT_NE(reported.find(": 4 characters of log text were lost"), std::string::npos) << reported;

    sink.Send(Record(L"three"));
    EXPECT_EQ(test::TempFolder::ReadFile(Logs() / "events.log"),
              std::string(first.begin(), first.end()) + "\nthree\n");
}

// A full disk (here: a file size limit) takes the start of a line and refuses the rest. The
// file keeps whole lines only, the next line starts on a line of its own, and the report
// counts the characters that did not reach the file.
TEST_F(FileSinkTest, AWriteCutShortLeavesNoPartOfALine) {
    // With the line end these are 1001 bytes, leaving room for 23 below the limit of 1024. Case
    // one needs 101 bytes and loses its whole line. In case two "cc" and its line end take 3, and
    // the other 20 hold 10 of the 50 two-byte letters. That line is lost whole and counted in
    // characters, 51, not in its 101 bytes.
    const std::string first(1000, 'a');
    const struct {
        const char* what;
        std::vector<std::wstring> batch;  // sent together, then written in one write
        const char* lost;
        std::string kept;  // what of the batch stays in the file
    } cases[] = {
        {"one line", {std::wstring(100, L'b')}, ": 101 characters of log text", ""},
        {"a whole line, then the start of a line",
         {L"cc", std::wstring(50, L'ж')},
         ": 51 characters of log text",
         "cc\n"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A stream of its own for every case, so that each starts with an empty file.
        const std::wstring word = L"torn" + std::to_wstring(++round);
        const fs::path file = Logs() / (std::string(word.begin(), word.end()) + ".log");
        FileSink sink(Folder(), word, L"log", false, 0);
        sink.SetFormatter(MessageOnly);
        sink.Send(Record(std::wstring(first.begin(), first.end())));
        // No file may grow past 1024 bytes: the batch's write stops inside its last line.
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 1024;
        // The file is already open, so the batch now stays in the buffer until the Flush, which
        // runs under the lowered limit.
        sink.SetBufferSize(1000000);
        for (const std::wstring& line : c.batch) sink.Send(Record(line));
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        ::testing::internal::CaptureStderr();
        sink.Flush();
        const std::string reported = ::testing::internal::GetCapturedStderr();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_NE(reported.find(std::string(c.lost) + " were lost"), std::string::npos) << reported;

        sink.SetBufferSize(0);
        sink.Send(Record(L"next"));
        // "next" follows the last whole line directly: no bytes of the torn line and no empty line
        // stand between them.
        EXPECT_EQ(test::TempFolder::ReadFile(file), first + "\n" + c.kept + "next\n");
    }
}

// Run as root in a home its user owns, the log folders are open to that user: a link
// planted in them must not lead the files elsewhere.
TEST_F(FileSinkTest, NoLinkInTheLogFoldersIsFollowed) {
    const std::string day = DayName(0, L"%Y%m%d");
    const std::string file = DayName(0, L"%Y-%m-%d") + "_events.log";
    const struct {
        const char* folder;  // the sink's folder below the data folder
        // DAY and FILE are replaced with today's folder and file names, which are known only at
        // run time.
        const char* link;    // where the link is planted, below the data folder
        bool rotate;
        bool toFile;  // the link leads to a file, else to a folder
    } cases[] = {
        {"logs", "logs", true, false},
        {"app/logs", "app", true, false},  // the folder that holds the log folder
        {"logs", "logs/DAY", true, false},
        {"logs", "logs/DAY/FILE", true, true},
        {"logs", "logs/events.log", false, true},
    };
    for (const auto& c : cases) {
        // Clears what the previous case planted; removing a link leaves its target alone.
        fs::remove_all(data_ / "logs");
        fs::remove_all(data_ / "app");
        test::TempFolder elsewhere;
        const fs::path target = elsewhere.Write("target.log", "kept\n");
        std::string link = c.link;
        if (const std::size_t at = link.find("DAY"); at != std::string::npos) {
            link.replace(at, 3, day);
        }
        if (const std::size_t at = link.find("FILE"); at != std::string::npos) {
            link.replace(at, 4, file);
        }
        // Everything above the link is made of real folders, so the link is the one thing that can
        // cause the refusal.
        fs::create_directories((data_ / link).parent_path());
        fs::create_symlink(c.toFile ? target : elsewhere.path(), data_ / link);

        ::testing::internal::CaptureStderr();
        {
            const std::wstring folder = (data_ / c.folder).wstring();
            FileSink sink(folder, L"events", L"log", c.rotate, 0);
            sink.Send(Record(L"planted"));
        }
        const std::string reported = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find("could not be written (cannot open: a link stands on its path)"),
                  std::string::npos)
            << c.link << ": " << reported;
        // Three ways to go wrong are checked: a new file made behind the link, text added to the
        // file it leads to, and the link itself removed or replaced.
        EXPECT_EQ(Names(elsewhere.path()), std::vector<std::string>{"target.log"}) << c.link;
        EXPECT_EQ(test::TempFolder::ReadFile(target), "kept\n") << c.link;
        EXPECT_TRUE(fs::is_symlink(data_ / link)) << c.link;
    }
}

TEST_F(FileSinkTest, NothingAboveTheFolderThatHoldsTheLogFolderIsCreated) {
    const fs::path missing = data_ / "missing";
    ::testing::internal::CaptureStderr();
    {
        // ".app" holds the log folder and is the highest folder the sink may create. "home" above
        // it is absent, so opening fails and the record is dropped.
        FileSink sink((missing / "home" / ".app" / "logs").wstring(), L"events", L"log", true, 0);
        sink.Send(Record(L"nowhere"));
    }
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("could not be written"), std::string::npos) << reported;
    EXPECT_FALSE(fs::exists(missing));

    // Below an existing home, the data folder and everything under it are made.
    fs::create_directories(missing / "home");
    FileSink sink((missing / "home" / ".app" / "logs").wstring(), L"events", L"log", false, 0);
    sink.Send(Record(L"made"));
    EXPECT_EQ(Lines(missing / "home" / ".app" / "logs" / "events.log"), "INFO\tmade\n");
}

}  // namespace
}  // namespace ovra::log
