#include "installer/app/old_run_logs.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>

#include "installer/app/test_files.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

const Date kOldLogsToday(2026, 12, 17);

void PutLogFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string()) << "line\n";
}

// Day folders of every age, holding the runs' files of several times of day beside files of
// other programs and names that only look alike.
TEST(OldRunLogsTest, RemovesTheRunsFilesOfOldDaysAndNothingElse) {
    testing::TempFolder home;
    const fs::path logs = home.Path() / ".KvetAdmin" / "logs";
    const struct {
        const char* path;
        bool removed;
    } cases[] = {
        // Five days old: every run's files go, whatever their time of day, and the folder.
        {"20261212/2026-12-12_09-00-00_KvetAdminInstaller-events.log", true},
        {"20261212/2026-12-12_09-00-00_KvetAdminInstaller-errors.log", true},
        {"20261212/2026-12-12_23-59-59_KvetAdminInstaller-events_001.log", true},
        {"20261212/2026-12-12_23-59-59_KvetAdminInstaller-events_1234.log", true},
        // Four days old: kept.
        {"20261213/2026-12-13_09-00-00_KvetAdminInstaller-events.log", false},
        // Older, beside other programs' files and look-alikes, which stay with their folder.
        {"20261101/2026-11-01_10-11-12_KvetAdminInstaller-events.log", true},
        {"20261101/2026-11-01_OtherProgram-events.log", false},
        {"20261101/2026-11-01_10-11-12_OtherProgram-events.log", false},
        {"20261101/2026-11-01_abc-events.log", false},
        {"20261101/2026-11-01_10-11-12_KvetAdminInstaller-events.log.gz", false},
        {"20261101/2026-11-01_10-11-12_KvetAdminInstaller-events_01.log", false},
        {"20261101/2026-11-01_10-11-12_KvetAdminInstaller-trace.log", false},
        {"20261101/10-11-12_KvetAdminInstaller-events.log", false},
        {"20261101/2026-11-01_10-11-12_KvetAdminInstallerX-events.log", false},
        // Folders that are no day: never touched.
        {"2026110/2026-11-01_10-11-12_KvetAdminInstaller-events.log", false},
        {"20261131/2026-11-31_10-11-12_KvetAdminInstaller-events.log", false},
        {"day/2026-11-01_10-11-12_KvetAdminInstaller-events.log", false},
        {"2026-11-01_10-11-12_KvetAdminInstaller-events.log", false},
    };
    for (const auto& c : cases) PutLogFile(logs / c.path);
    // A folder named like a run's file is no file of a run.
    fs::create_directories(logs / "20261101" / "2026-11-01_10-11-12_KvetAdminInstaller-errors.log");

    RemoveOldRunLogs(logs, "KvetAdminInstaller", kOldLogsToday);

    for (const auto& c : cases) EXPECT_EQ(!fs::exists(logs / c.path), c.removed) << c.path;
    EXPECT_FALSE(fs::exists(logs / "20261212"));
    EXPECT_TRUE(
        fs::is_directory(logs / "20261101" / "2026-11-01_10-11-12_KvetAdminInstaller-errors.log"));
}

// Root cleans a user's program folder: no link there may lead the removal elsewhere.
TEST(OldRunLogsTest, FollowsNoLink) {
    testing::TempFolder home;
    testing::TempFolder elsewhere;
    const fs::path logs = home.Path() / ".KvetAdmin" / "logs";
    const std::string name = "2026-11-01_10-11-12_KvetAdminInstaller-events.log";
    const fs::path target = elsewhere.Path() / "20261101" / name;
    PutLogFile(target);
    fs::create_directories(logs / "20261102");

    // A day folder that is a link, and a link named like a run's file in a real one.
    fs::create_directory_symlink(target.parent_path(), logs / "20261101");
    fs::create_symlink(target, logs / "20261102" / name);
    RemoveOldRunLogs(logs, "KvetAdminInstaller", kOldLogsToday);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(logs / "20261101"));
    EXPECT_TRUE(fs::is_symlink(logs / "20261102" / name));

    // The logs folder, or the program folder, a link to a folder of old logs.
    const fs::path program = elsewhere.Path() / "program";
    PutLogFile(program / "logs" / "20261101" / name);
    const struct {
        fs::path link;
        fs::path to;
        fs::path kept;
    } links[] = {
        {home.Path() / ".KvetAdmin" / "logs", elsewhere.Path(), target},
        {home.Path() / ".KvetAdmin", program, program / "logs" / "20261101" / name},
    };
    for (const auto& l : links) {
        fs::remove_all(home.Path() / ".KvetAdmin");
        fs::create_directories(l.link.parent_path());
        fs::create_directory_symlink(l.to, l.link);
        RemoveOldRunLogs(logs, "KvetAdminInstaller", kOldLogsToday);
        EXPECT_TRUE(fs::exists(l.kept)) << l.link;
    }
}

TEST(OldRunLogsTest, AMissingLogsFolderIsNeverMade) {
    testing::TempFolder home;
    RemoveOldRunLogs(home.Path() / ".KvetAdmin" / "logs", "KvetAdminInstaller", kOldLogsToday);
    EXPECT_FALSE(fs::exists(home.Path() / ".KvetAdmin"));
}

}  // namespace
}  // namespace ovra::zenkard
