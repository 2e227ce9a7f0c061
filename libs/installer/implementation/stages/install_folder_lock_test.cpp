#include "libs/installer/implementation/stages/install_folder_lock.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <future>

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

}  // namespace
}  // namespace ovra::zenkard
