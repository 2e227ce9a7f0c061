/*
 * Runs the whole check on real temporary folders and compares both the issue and the logged line.
 * The first test covers paths whose outcome does not depend on the user, and the fixture prepares
 * folders whose modes matter. Its tests start as root, which sets the modes, and then run the
 * check as another user, for whom those modes count.
 */
#include "libs/installer/implementation/stages/install_path_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <optional>
#include <string>

#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::TempFolder;

// Reduces the issue to its number so that results can be compared and printed; an empty optional
// means the path is usable.
std::optional<int> IssueOf(const fs::path& path) {
    const std::optional<PreferenceIssues> issue = CheckPreferences().Do({path});
    return issue ? std::optional<int>(issue->issue) : std::nullopt;
}

TEST(CheckPreferencesTest, AcceptsAPathWhoseNearestExistingPartIsAWritableFolder) {
    TempFolder folder;
    const fs::path file = folder.Write("file.txt", "x");
    fs::create_directory_symlink(folder.Path(), folder.Path() / "link");
    // The name is relative and carries the process id, so the walk runs out of parts instead of
    // reaching an existing folder such as /.
    const std::string missing = "ovra-missing-" + std::to_string(::getpid());
    struct Case {
        fs::path path;
        std::optional<int> issue;
        std::string logged;
    };
    const Case cases[] = {
        {folder.Path(), std::nullopt, "Install path is ok"},
        {folder.Path() / "new" / "deeper", std::nullopt, "Install path is ok"},
        {folder.Path() / "link" / "new", std::nullopt, "Install path is ok"},
        {file / "sub", PreferenceIssues::PATH_NOT_AVAILABLE, "Path does not point to a directory!"},
        {file, PreferenceIssues::PATH_NOT_AVAILABLE, "Path does not point to a directory!"},
        {"", PreferenceIssues::PATH_NOT_AVAILABLE,
         "All parts of path do not exist! (non-existent disk drive maybe)"},
        {fs::path(missing) / "app", PreferenceIssues::PATH_NOT_AVAILABLE,
         "All parts of path do not exist!"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(IssueOf(c.path), c.issue) << c.path;
        EXPECT_TRUE(log.Has(c.logged)) << c.path;
        EXPECT_TRUE(log.Has("Check install path " + c.path.string())) << c.path;
    }
    // The check only looks: its probe file is gone, and the accepted path new/deeper has not been
    // created.
    EXPECT_FALSE(fs::exists(folder.Path() / "test_permissions.test"));
    EXPECT_FALSE(fs::exists(folder.Path() / "new"));
}

// Root may write anywhere, so the checks of a read-only folder run as another user.
class ReadOnlyFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a check as another user";
        const auto readAndEnter =
            fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe;
        // The other user must be able to pass through the parent folder; otherwise the status
        // query on read-only would throw instead of leading to NO_WRITE_PERMISSION.
        fs::permissions(folder.Path(), readAndEnter);
        fs::create_directory(readOnly);
        fs::permissions(readOnly, readAndEnter);
        fs::create_directory(closed);
        // Without search permission for others, the status of closed/app fails with a permission
        // error, which differs from absence.
        fs::permissions(closed, fs::owner_all);
    }

    TempFolder folder;
    const fs::path readOnly = folder.Path() / "read-only";
    const fs::path closed = folder.Path() / "closed";
};

TEST_F(ReadOnlyFolderTest, ReportsNoWritePermission) {
    const fs::path inside = readOnly / "app";
    EXPECT_TRUE(testing::AsNobody(
        [&] { return IssueOf(inside) == PreferenceIssues::NO_WRITE_PERMISSION; }));
    EXPECT_TRUE(testing::AsNobody(
        [&] { return IssueOf(readOnly) == PreferenceIssues::NO_WRITE_PERMISSION; }));
}

// A folder that cannot be looked into is no answer about the path: the error leaves the
// stage instead of passing for a missing path.
TEST_F(ReadOnlyFolderTest, UnreadableStatusThrows) {
    const fs::path inside = closed / "app";
    EXPECT_TRUE(testing::AsNobody([&] {
        try {
            IssueOf(inside);
        } catch (const fs::filesystem_error&) {
            return true;
        }
        return false;
    }));
}

}  // namespace
}  // namespace ovra::zenkard
