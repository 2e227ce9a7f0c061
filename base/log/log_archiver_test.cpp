/*
 * Runs complete archiving passes over temporary log folders and judges them by what is left on
 * disk. A test lays out day folders, links or ready archives through `LogFolder`, calls its
 * `Archive`, then checks which names still exist and what the ZIP files hold, read back with
 * `UnZip`. Day names count back from today, because the archiver measures age against the current
 * day; fixed dates such as 20240301 serve where only a long past day is needed. Some tests run a
 * second pass over the same folder, to show how it treats what the first one left.
 */
#include "base/log/log_archiver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <csignal>
#include <string>
#include <vector>

#include "base/archive/unzip.h"
#include "base/archive/zip.h"
#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/files/test_temp_folder.h"

namespace ovra::logging {
namespace {

namespace fs = boost::filesystem;

// The day folder name of the day `daysAgo` days before today.
std::string DayName(int daysAgo) {
    // Taken from the clock at each call, so names asked for before and after midnight differ by a
    // day.
    Date day = Date::Now();
    day.AddDays(-daysAgo);
    const std::wstring text = day.ToString(L"%Y%m%d");
    return std::string(text.begin(), text.end());
}

std::string ArchiveName(int daysAgo) { return "archives/logs_" + DayName(daysAgo) + ".zip"; }

std::vector<std::wstring> Entries(const fs::path& archive) {
    UnZip reader;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(reader.Init(archive, UnZip::Cp866, 0), 0) << archive;
    return reader.ListFiles();
}

// Widens byte by byte, which is right only for ASCII; the names used here are digits, letters and
// punctuation.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A log folder of a test.
class LogFolder {
public:
    // Two files of one day, as the text log files leave them.
    void WriteDay(int daysAgo) {
        const std::string day = DayName(daysAgo);
        logs_.Write(day + "/events.log", "events of " + day + "\n");
        logs_.Write(day + "/errors.log", "errors of " + day + "\n");
    }
    // The default of 100 days keeps the archives of days a few days old from expiring in a later
    // pass of the same test.
    void Archive(int archiveAfterDays, int keepArchivesDays = 100) {
        LogArchiver{logs_.path(), archiveAfterDays, keepArchivesDays}.ArchiveLogs();
    }
    bool Exists(const std::string& relative) const {
        // The status is that of the link itself, so a link counts as existing even when its target
        // is gone, and the error code turns a missing path into false instead of an exception.
        boost::system::error_code ignored;
        return fs::exists(fs::symlink_status(logs_ / relative, ignored));
    }

    fs::path operator/(const std::string& relative) const { return logs_ / relative; }
    const fs::path& path() const { return logs_.path(); }
    fs::path Write(const std::string& relative, const std::string& content) const {
        return logs_.Write(relative, content);
    }
    std::string Read(const std::string& relative) const { return logs_.Read(relative); }
    void MakeDir(const std::string& relative) const { logs_.MakeDir(relative); }

private:
    test::TempFolder logs_;
};

TEST(LogArchiverTest, PacksPastDaysReadableAndRestorableAndNeverToday) {
    // The pass raises values below 1 to 1, so all three must behave alike: with -3 the limit is
    // still yesterday, and today's folder stays.
    for (const int archiveAfterDays : {1, 0, -3}) {
        SCOPED_TRACE(archiveAfterDays);
        test::TempFolder fresh;
        LogFolder logs;
        logs.WriteDay(0);
        logs.WriteDay(1);
        logs.WriteDay(4);
        // What is not a regular file of the day is neither packed nor removed; a link leads
        // nowhere it is read or removed.
        const fs::path outside = fresh.Write("secret.txt", "secret");
        fs::create_symlink(outside, logs / DayName(1) / "link.log");
        logs.Write(DayName(1) + "/sub/inner.txt", "inner");
        logs.Archive(archiveAfterDays);

        EXPECT_TRUE(logs.Exists(DayName(0) + "/events.log"));
        EXPECT_FALSE(logs.Exists(ArchiveName(0)));
        // Day 4 held just its two packed files, so its folder goes too; day 1 keeps its folder
        // because the link and the sub-folder remain in it.
        EXPECT_FALSE(logs.Exists(DayName(4)));
        EXPECT_TRUE(logs.Exists(DayName(1) + "/link.log"));
        EXPECT_EQ(logs.Read(DayName(1) + "/sub/inner.txt"), "inner");
        for (const int daysAgo : {1, 4}) {
            const std::string day = DayName(daysAgo);
            EXPECT_FALSE(logs.Exists(day + "/events.log")) << day;
            EXPECT_FALSE(logs.Exists(day + "/errors.log")) << day;
            const fs::path archive = logs / ArchiveName(daysAgo);
            // The order matters in this comparison: a day's files are sorted by name before
            // packing, so errors come before events.
            EXPECT_EQ(Entries(archive), (std::vector<std::wstring>{Wide(day + "/errors.log"),
                                                                   Wide(day + "/events.log")}));
            // Unpacked into the log folder, the archive gives back the day folder.
            UnZip reader;
            ASSERT_EQ(reader.Init(archive, UnZip::Cp866, 0), 0);
            ASSERT_EQ(reader.ExtractAll(logs.path()), 0);
            EXPECT_EQ(logs.Read(day + "/events.log"), "events of " + day + "\n");
            EXPECT_EQ(logs.Read(day + "/errors.log"), "errors of " + day + "\n");
        }
        EXPECT_FALSE(logs.Exists("archives/logs_tmp.zip"));
        EXPECT_EQ(test::TempFolder::ReadFile(outside), "secret");
    }
}

TEST(LogArchiverTest, RecentDaysAndOtherFoldersStay) {
    LogFolder logs;
    logs.WriteDay(2);
    // Each name misses one condition for a day: seven digits, month 13, 30 February, no digits,
    // and nine characters.
    const std::vector<std::string> others = {"2024030", "20241301", "20240230", "logs",
                                             "x20240301"};
    for (const std::string& name : others) logs.Write(name + "/events.log", "x");
    // A link named like a past day leads to a folder that is not the log folder's.
    test::TempFolder elsewhere;
    elsewhere.Write("events.log", "elsewhere");
    fs::create_directory_symlink(elsewhere.path(), logs / "20240301");
    // With a limit of 3, a folder 2 days old is still too recent. The link's name is a valid old
    // day, so only its file type keeps it out.
    logs.Archive(3);

    EXPECT_TRUE(logs.Exists(DayName(2) + "/events.log"));
    for (const std::string& name : others) EXPECT_TRUE(logs.Exists(name + "/events.log")) << name;
    EXPECT_EQ(elsewhere.Read("events.log"), "elsewhere");
    EXPECT_FALSE(logs.Exists("archives/logs_20240301.zip"));
    // The pass creates the archive folder before it looks for days, so the folder exists but must
    // be empty.
    EXPECT_EQ(fs::directory_iterator(logs / "archives"), fs::directory_iterator());
}

TEST(LogArchiverTest, ExistingArchiveIsKeptAndOnlyWhatItHoldsIsRemoved) {
    LogFolder logs;
    // "first.log" is in the archive as it is now; "grown.log" was packed smaller than it is
    // now, "again.log" came after the archive was written.
    logs.Write("20240301/first.log", "old");
    // 12 bytes now against the 3 packed below; the size difference is what keeps this file.
    logs.Write("20240301/grown.log", "old and more");
    logs.Write("20240301/again.log", "again");
    logs.MakeDir("archives");
    {
        Zip zip;
        ASSERT_EQ(zip.Init(logs / "archives/logs_20240301.zip", Zip::Cp866, Zip::Default, true), 0);
        for (const wchar_t* name : {L"20240301/first.log", L"20240301/grown.log"}) {
            ASSERT_EQ(zip.Add(std::vector<unsigned char>{'o', 'l', 'd'}, name, DateTime()), 0);
        }
        ASSERT_EQ(zip.Close(), 0);
    }
    // The archive's date is fixed, so a short keeping time would delete it at the end of this very
    // pass.
    logs.Archive(1, 100000);
    EXPECT_FALSE(logs.Exists("20240301/first.log"));
    EXPECT_EQ(logs.Read("20240301/grown.log"), "old and more");
    EXPECT_EQ(logs.Read("20240301/again.log"), "again");
    EXPECT_EQ(Entries(logs / "archives/logs_20240301.zip"),
              (std::vector<std::wstring>{L"20240301/first.log", L"20240301/grown.log"}));
}

TEST(LogArchiverTest, ASubFolderOfADayIsNeitherPackedNorRemoved) {
    LogFolder logs;
    logs.Write(DayName(2) + "/nested/nested.log", "nested");
    logs.Archive(1);
    EXPECT_EQ(logs.Read(DayName(2) + "/nested/nested.log"), "nested");
    EXPECT_TRUE(logs.Exists(ArchiveName(2)));  // an archive without entries
    // The next pass finds the archive and still removes nothing it lacks.
    logs.Archive(1);
    EXPECT_EQ(logs.Read(DayName(2) + "/nested/nested.log"), "nested");
}

TEST(LogArchiverTest, DeletesArchivesOlderThanKept) {
    LogFolder logs;
    struct Case {
        std::string name;
        bool kept;
    };
    // With 10 days kept the limit is inclusive: day 10 goes, day 9 stays. The other names lack
    // eight digits forming a real date right before a final ".zip".
    const std::vector<Case> cases = {
        {"logs_" + DayName(10) + ".zip", false},
        {"logs_" + DayName(30) + ".zip", false},
        {"logs_" + DayName(9) + ".zip", true},
        {"logs_tmp.zip", true},
        {"notes.zip", true},
        {"logs_" + DayName(30) + ".zip.bak", true},
        {"logs_20241301.zip", true},
    };
    // The content is no ZIP data, which does not matter: expiry looks at the name and the file
    // type alone.
    for (const Case& item : cases) logs.Write("archives/" + item.name, "x");
    logs.Archive(1, 10);
    for (const Case& item : cases)
        EXPECT_EQ(logs.Exists("archives/" + item.name), item.kept) << item.name;
}

TEST(LogArchiverTest, FailedArchiveKeepsTheLogsAndLeavesNoArchive) {
    LogFolder logs;
    // The archive folder cannot be used: a file stands there, or a planted link.
    test::TempFolder elsewhere;
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link);
        logs.WriteDay(2);
        if (link) {
            fs::create_directory_symlink(elsewhere.path(), logs / "archives");
        } else {
            logs.Write("archives", "not a folder");
        }
        logs.Archive(1);
        EXPECT_EQ(logs.Read(DayName(2) + "/events.log"), "events of " + DayName(2) + "\n");
        EXPECT_EQ(fs::directory_iterator(elsewhere.path()), fs::directory_iterator());
        // Removes the file or the link itself, not the link's target, and frees the name for the
        // next round.
        fs::remove(logs / "archives");
    }
}

TEST(LogArchiverTest, DayThatCannotBeWrittenCompletelyKeepsItsLogsAndOthersGoOn) {
    LogFolder logs;
    // Text that hardly compresses, far beyond what the process may write: the disk is as
    // good as full.
    std::string noise;
    // A fixed seed makes the noise the same in each run. The top byte is used because the low bits
    // of such a generator repeat after short periods.
    uint32_t state = 12345;
    for (int i = 0; i < 256 * 1024; ++i) {
        state = state * 1103515245 + 12345;
        noise += static_cast<char>(state >> 24);
    }
    logs.Write(DayName(3) + "/events.log", noise);
    // Sorts before events.log and is packed first, so the failure strikes an archive that already
    // has an entry.
    logs.Write(DayName(3) + "/errors.log", "errors");
    logs.WriteDay(2);  // small enough to be packed
    logs.MakeDir("archives");
    // A left-over of an interrupted pass is replaced, never taken as an archive.
    logs.Write("archives/logs_tmp.zip", "left over");

    // The size limit is set in a child because a lowered hard limit generally cannot be raised
    // again; the parent needs to write freely for the last pass.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // that the pass can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB per file against 256 KiB of noise: day 3 cannot fit, while the small archive of
        // day 2 can. Day 3 is older and comes first, so day 2 shows that the pass goes on after a
        // failure.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        logs.Archive(1);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(logs.Read(DayName(3) + "/events.log"), noise);
    EXPECT_EQ(logs.Read(DayName(3) + "/errors.log"), "errors");
    EXPECT_FALSE(logs.Exists(ArchiveName(3)));
    EXPECT_FALSE(logs.Exists("archives/logs_tmp.zip"));
    EXPECT_FALSE(logs.Exists(DayName(2)));
    EXPECT_EQ(Entries(logs / ArchiveName(2)).size(), 2u);

    // With room again, the next pass packs the day.
    logs.Archive(1);
    EXPECT_FALSE(logs.Exists(DayName(3)));
    UnZip reader;
    ASSERT_EQ(reader.Init(logs / ArchiveName(3), UnZip::Cp866, 0), 0);
    std::vector<char> data;
    // Comparing the whole content shows that the failed attempt left no shortened copy behind.
    ASSERT_EQ(reader.Extract(data, Wide(DayName(3) + "/events.log")), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), noise);
}

TEST(LogArchiverTest, PlantedTemporaryLinkIsNeverWrittenThrough) {
    LogFolder logs;
    logs.WriteDay(1);
    test::TempFolder elsewhere;
    const fs::path victim = elsewhere.Write("victim", "untouched");
    logs.MakeDir("archives");
    // The pass unlinks this name, which removes the link and not its target, then creates the file
    // exclusively, so packing still succeeds.
    fs::create_symlink(victim, logs / "archives/logs_tmp.zip");
    logs.Archive(1);
    EXPECT_EQ(elsewhere.Read("victim"), "untouched");
    EXPECT_EQ(Entries(logs / ArchiveName(1)).size(), 2u);
    EXPECT_FALSE(logs.Exists(DayName(1)));
}

}  // namespace
}  // namespace ovra::logging
