#include "libs/installer/implementation/stages/install_folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using LockMode = InstallFolderLock::Mode;

class InstallFolderLockTest : public ::testing::Test {
protected:
    void TearDown() override { InstallFolderLock::SetTimeLimit(std::chrono::minutes(40)); }
    ovra::test::TempFolder folder_;
};

// Writers exclude everyone; readers only writers. A run that cannot have the lock within
// the time limit gets none, after ERROR.
TEST_F(InstallFolderLockTest, WritersExcludeEveryoneReadersOnlyWriters) {
    const fs::path app = folder_.MakeDir("app");
    InstallFolderLock::SetTimeLimit(std::chrono::milliseconds(300));
    struct Case {
        LockMode held;
        LockMode wanted;
        bool granted;
    };
    const Case cases[] = {
        {LockMode::Write, LockMode::Write, false},
        {LockMode::Write, LockMode::Read, false},
        {LockMode::Read, LockMode::Write, false},
        {LockMode::Read, LockMode::Read, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.held) * 2 + static_cast<int>(c.wanted));
        const std::unique_ptr<InstallFolderLock> held = InstallFolderLock::Acquire(app, c.held);
        ASSERT_TRUE(held);
        testing::LogCapture log;
        EXPECT_EQ(InstallFolderLock::Acquire(app, c.wanted) != nullptr, c.granted);
        EXPECT_EQ(log.Has("did not end within"), !c.granted);
    }
    // Released with its holder.
    EXPECT_TRUE(InstallFolderLock::Acquire(app, LockMode::Write));
}

// A waiting run gets the lock once the run before it ends.
TEST_F(InstallFolderLockTest, AWaitingRunGoesOnWhenTheLockIsReleased) {
    const fs::path app = folder_.MakeDir("app");
    std::unique_ptr<InstallFolderLock> first = InstallFolderLock::Acquire(app, LockMode::Write);
    ASSERT_TRUE(first);
    testing::LogCapture log;
    auto second = std::async(std::launch::async,
                             [&app] { return InstallFolderLock::Acquire(app, LockMode::Write); });
    while (!log.Has("Another update of")) {
        ASSERT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    }
    first.reset();
    EXPECT_TRUE(second.get());
}

TEST_F(InstallFolderLockTest, AMissingFolderCannotBeLocked) {
    testing::LogCapture log;
    EXPECT_FALSE(InstallFolderLock::Acquire(folder_ / "missing", LockMode::Write));
    EXPECT_TRUE(log.Has("Unable to open the application folder"));
}

// Anyone may open the folder itself and hold its kernel lock: that never keeps a run out.
// The lock is a file only the folder's owner may open, made 0600 whatever the umask.
TEST_F(InstallFolderLockTest, ALockOnTheFolderItselfKeepsNoRunOutAndTheLockFileIsPrivate) {
    const fs::path app = folder_.MakeDir("app");
    const int folderFd = ::open(app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    for (const int held : {LOCK_SH, LOCK_EX}) {
        ASSERT_EQ(::flock(folderFd, held | LOCK_NB), 0);
        InstallFolderLock::SetTimeLimit(std::chrono::milliseconds(300));
        const mode_t previousMask = ::umask(0);
        const std::unique_ptr<InstallFolderLock> lock =
            InstallFolderLock::Acquire(app, LockMode::Write);
        ::umask(previousMask);
        EXPECT_TRUE(lock) << held;
        ::flock(folderFd, LOCK_UN);
    }
    ::close(folderFd);
    struct stat file {};
    ASSERT_EQ(::lstat((app / InstallFolderLock::kFileName).c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(file.st_uid, ::geteuid());
}

// What can stand at the lock file's name without being a private regular file of the
// folder's owner: planted by someone else, or reaching elsewhere.
struct PlantedLockEntry {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
    bool rootOnly = false;
};

const std::vector<PlantedLockEntry>& PlantedLockEntries() {
    static const std::vector<PlantedLockEntry> entries = {
        {"a link to a file",
         [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); }},
        {"a second name of a file",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_hard_link(elsewhere, at);
         }},
        {"a file others may read",
         [](const fs::path& at, const fs::path&) {
             std::ofstream{at.string()};
             fs::permissions(at, fs::owner_read | fs::owner_write | fs::others_read);
         }},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0600); }},
        {"a folder with a file in it",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             std::ofstream{(at / "inside").string()};
         }},
        // Only root can give a file away.
        {"another user's file",
         [](const fs::path& at, const fs::path&) {
             std::ofstream{at.string()};
             fs::permissions(at, fs::owner_read | fs::owner_write);
             ASSERT_EQ(::chown(at.c_str(), 4253, 4253), 0);
         },
         true},
    };
    return entries;
}

// In a folder others may write, anyone can put something at the lock file's name. The
// folder's owner never follows, locks, changes or waits on it: the entry goes and the
// owner's own lock file takes its place, so no other user keeps the owner's runs out.
TEST_F(InstallFolderLockTest, TheOwnerReplacesWhatItRefusesAtTheLocksName) {
    for (const PlantedLockEntry& c : PlantedLockEntries()) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !ovra::test::RunningAsRoot()) continue;
        ovra::test::TempFolder folder;
        const fs::path app = folder.MakeDir("app");
        fs::permissions(app, fs::perms(01777));
        const fs::path elsewhere = folder.Write("elsewhere", "kept");
        fs::permissions(elsewhere, fs::owner_read | fs::owner_write);
        const fs::path lockFile = app / InstallFolderLock::kFileName;
        c.plant(lockFile, elsewhere);
        const std::unique_ptr<InstallFolderLock> lock =
            InstallFolderLock::Acquire(app, LockMode::Write);
        EXPECT_TRUE(lock);
        struct stat file {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &file), 0);
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(file.st_uid, ::geteuid());
        EXPECT_EQ(file.st_mode & 07777, 0600u);
        EXPECT_EQ(file.st_nlink, 1u);
        EXPECT_EQ(ovra::test::TempFolder::ReadFile(elsewhere), "kept");
        EXPECT_EQ(fs::status(elsewhere).permissions(), fs::owner_read | fs::owner_write);
        // It is the lock: held, it keeps the next run out.
        InstallFolderLock::SetTimeLimit(std::chrono::milliseconds(300));
        EXPECT_FALSE(InstallFolderLock::Acquire(app, LockMode::Read));
    }
}

// Root runs updates of a user's folder too, but never removes what stands in it.
TEST_F(InstallFolderLockTest, RootLeavesWhatItRefusesInAnotherUsersFolder) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving a folder away needs root";
    for (const PlantedLockEntry& c : PlantedLockEntries()) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const fs::path app = folder.MakeDir("app");
        ASSERT_EQ(::chown(app.c_str(), 4254, 4254), 0);
        const fs::path elsewhere = folder.Write("elsewhere", "kept");
        fs::permissions(elsewhere, fs::owner_read | fs::owner_write);
        c.plant(app / InstallFolderLock::kFileName, elsewhere);
        struct stat before {};
        ASSERT_EQ(::lstat((app / InstallFolderLock::kFileName).c_str(), &before), 0);
        testing::LogCapture log;
        EXPECT_FALSE(InstallFolderLock::Acquire(app, LockMode::Write));
        EXPECT_TRUE(log.Has("Unable to open the lock file of the application folder"));
        struct stat after {};
        ASSERT_EQ(::lstat((app / InstallFolderLock::kFileName).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ovra::test::TempFolder::ReadFile(elsewhere), "kept");
        EXPECT_EQ(fs::status(elsewhere).permissions(), fs::owner_read | fs::owner_write);
    }
}

// A lock file another user's run left in a folder it may write would keep the owner's runs
// out; no such file is made, and the run says why it cannot go on.
TEST_F(InstallFolderLockTest, AnotherUsersRunSaysItCannotLockTheFolder) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "running as another user needs root";
    const fs::path app = folder_.MakeDir("app");
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(app, fs::perms(01777));
    const int failed = ovra::test::AsUnprivileged([&app] {
        testing::LogCapture log;
        if (InstallFolderLock::Acquire(app, LockMode::Write)) return 1;
        if (!log.Has("it belongs to root (uid 0), and only that account's runs")) return 2;
        return 0;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(app / InstallFolderLock::kFileName)));
}

// A run that ends (its user confirmed a cancel) stops waiting for the lock at once.
TEST_F(InstallFolderLockTest, AStopRequestEndsTheWait) {
    const fs::path app = folder_.MakeDir("app");
    const std::unique_ptr<InstallFolderLock> first =
        InstallFolderLock::Acquire(app, LockMode::Write);
    ASSERT_TRUE(first);
    for (const LockMode wanted : {LockMode::Write, LockMode::Read}) {
        std::stop_source stop;
        testing::LogCapture log;
        auto second = std::async(std::launch::async, [&app, wanted, token = stop.get_token()] {
            return InstallFolderLock::Acquire(app, wanted, token);
        });
        while (!log.Has("Another update of")) {
            ASSERT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        }
        stop.request_stop();
        // Far below the time limit of 40 minutes.
        ASSERT_EQ(second.wait_for(std::chrono::minutes(1)), std::future_status::ready);
        EXPECT_FALSE(second.get());
        EXPECT_TRUE(log.Has("ended: the run is ending"));
    }
    // A token stopped before the call still takes a free lock.
    std::stop_source stopped;
    stopped.request_stop();
    const fs::path other = folder_.MakeDir("other");
    EXPECT_TRUE(InstallFolderLock::Acquire(other, LockMode::Write, stopped.get_token()));
}

}  // namespace
}  // namespace ovra::zenkard
