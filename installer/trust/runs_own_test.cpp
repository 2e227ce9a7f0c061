// Whether what a run reads by name from its own folders is its own: nothing another user owns,
// points a link at, or may write (or, for a folder, add to) is.
#include "installer/trust/runs_own.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_lines.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// No account has it; the tests run as root, who may give files to it.
constexpr uid_t kRunsOwnStranger = 4253;

TEST(RunsOwnTest, NothingAnotherUserOwnsOrMayWriteIsTheRunsOwn) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving files away needs root";
    struct Case {
        const char* name;
        // Puts what is asked about at `at`, in a folder of root's 0755.
        std::function<void(const fs::path& at)> make;
        const char* why;  // the clause; empty: the run's own
    };
    const auto file = [](const fs::path& at, mode_t mode, uid_t owner) {
        { std::ofstream(at.string()) << "mode=2\n"; }
        ASSERT_EQ(::chown(at.c_str(), owner, 0), 0);
        ASSERT_EQ(::chmod(at.c_str(), mode), 0);
    };
    const auto folder = [](const fs::path& at, mode_t mode, uid_t owner) {
        fs::create_directory(at);
        ASSERT_EQ(::chown(at.c_str(), owner, 0), 0);
        ASSERT_EQ(::chmod(at.c_str(), mode), 0);
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, ""},
        {"root's file", [&](const fs::path& at) { file(at, 0644, 0); }, ""},
        {"root's folder", [&](const fs::path& at) { folder(at, 0755, 0); }, ""},
        {"another user's file", [&](const fs::path& at) { file(at, 0644, kRunsOwnStranger); },
         "it belongs to uid 4253, and only root (uid 0) may own it"},
        {"another user's folder", [&](const fs::path& at) { folder(at, 0755, kRunsOwnStranger); },
         "it belongs to uid 4253, and only root (uid 0) may own it"},
        {"a file others may write", [&](const fs::path& at) { file(at, 0666, 0); },
         "others may write to it"},
        {"a folder others may add to, sticky", [&](const fs::path& at) { folder(at, 01777, 0); },
         "others may write to it"},
        {"a file an ACL lets another user write",
         [&](const fs::path& at) {
             file(at, 0644, 0);
             ASSERT_TRUE(testing::SetAccessAcl(at, "u::rw-,g::r--,o::r--,u:4253:rw-,m::rw-"));
         },
         "an ACL lets uid 4253 write to it"},
        {"root's link to another user's file",
         [&](const fs::path& at) {
             file(at.string() + ".real", 0644, kRunsOwnStranger);
             fs::create_symlink(at.filename().string() + ".real", at);
         },
         "it belongs to uid 4253, and only root (uid 0) may own it"},
        {"another user's link to root's file",
         [&](const fs::path& at) {
             file(at.string() + ".real", 0644, 0);
             fs::create_symlink(at.filename().string() + ".real", at);
             ASSERT_EQ(::lchown(at.c_str(), kRunsOwnStranger, 0), 0);
         },
         "as a link it belongs to uid 4253, and only root (uid 0) may own it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        const fs::path at = temp.path() / "KvetAdminInstaller.conf";
        c.make(at);
        const std::wstring why = WhyNotRunsOwn(at);
        EXPECT_EQ(EncodeToString(StringView(why), Encoding::UTF8), c.why);
    }
}

}  // namespace
}  // namespace ovra::zenkard
