// Whether a program may be started by its path: no user but the owners and root may be able
// to exchange it, or any folder from the system's root down to it, before it starts.
#include "installer/trust/start_rule.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// No account has it; the tests run as root, who may give folders to it.
constexpr uid_t kStartRuleStranger = 4252;

// The application folder "outer/inner/app" (or "outer/inner/link/app", through a link to
// "open", root's unless the case gives another owner) below the test's folder, holding its
// program "bin/P" (0755, root's); the folders above the application folder get the owners,
// modes and groups the case gives.
TEST(StartRuleTest, EveryFolderAboveTheApplicationFolderCountsToo) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving folders away needs root";
    const struct group* nogroup = ::getgrnam("nogroup");
    ASSERT_NE(nogroup, nullptr);
    struct Change {
        const char* path;  // below the test's folder
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        bool linked;          // the application folder is reached through a link to "open"
        const char* refused;  // the folder the ERROR names, and why; nullptr: started
        const char* why;
        uid_t linkOwner = 0;
    };
    const Case cases[] = {
        {"root's folders of mode 0755 (an ordinary system)", {}, false, nullptr, nullptr},
        {"the folder above open to all",
         {{"outer/inner", 0777, 0, 0}},
         false,
         "outer/inner",
         "others may write to it without the sticky bit"},
        {"the folder above open to all, sticky (as /tmp)",
         {{"outer/inner", 01777, 0, 0}},
         false,
         nullptr,
         nullptr},
        {"a folder two levels above open to all",
         {{"outer", 0777, 0, 0}},
         false,
         "outer",
         "others may write to it without the sticky bit"},
        {"the folder above its owner's own group may write (umask 002)",
         {{"outer/inner", 0775, 0, 0}},
         false,
         nullptr,
         nullptr},
        {"a home of mode 2775 whose group other accounts share",
         {{"outer/inner", 02775, 0, nogroup->gr_gid}},
         false,
         "outer/inner",
         "its group nogroup is not its owner's own and may write to it without the sticky bit"},
        {"the folder above is another user's",
         {{"outer/inner", 0755, kStartRuleStranger, 0}},
         false,
         "outer/inner",
         "it belongs to another user"},
        {"the folder above is another user's, sticky",
         {{"outer/inner", 01777, kStartRuleStranger, 0}},
         false,
         "outer/inner",
         "it belongs to another user"},
        {"a link above the application folder leads into a folder open to all",
         {{"open", 0777, 0, 0}},
         true,
         "open",
         "others may write to it without the sticky bit"},
        {"a link above the application folder that its owner may replace in a sticky folder",
         {{"outer/inner", 01777, 0, 0}},
         true,
         "outer/inner/link",
         "it belongs to another user",
         kStartRuleStranger},
        {"a link above the application folder leads into a sticky folder",
         {{"open", 01777, 0, 0}},
         true,
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        folder.Write("outer/inner/app/bin/P", "the application");
        folder.Write("open/app/bin/P", "the application");
        for (const char* made : {"outer", "outer/inner", "outer/inner/app", "outer/inner/app/bin",
                                 "open", "open/app", "open/app/bin"}) {
            ASSERT_EQ(::chmod((folder / made).c_str(), 0755), 0);
        }
        ASSERT_EQ(::chmod((folder / "outer/inner/app/bin/P").c_str(), 0755), 0);
        ASSERT_EQ(::chmod((folder / "open/app/bin/P").c_str(), 0755), 0);
        fs::path app = folder / "outer/inner/app";
        if (c.linked) {
            const fs::path link = folder / "outer/inner/link";
            fs::create_symlink("../../open", link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
            app = link / "app";
        }
        for (const Change& change : c.changes) {
            ASSERT_EQ(::chown((folder / change.path).c_str(), change.owner, change.group), 0);
            ASSERT_EQ(::chmod((folder / change.path).c_str(), change.mode), 0);
        }
        testing::LogCapture log;
        const bool started = MayStart(app / "bin/P", app);
        const auto lines = log.LinesWith("Not starting");
        if (c.refused == nullptr) {
            EXPECT_TRUE(started);
            EXPECT_EQ(lines.size(), 0u);
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(lines.size(), 1u);
        if (lines.empty()) continue;
        const std::string named = (folder / c.refused).string() + ": " + c.why;
        EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace ovra::zenkard
