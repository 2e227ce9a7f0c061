// Whether a program may be started by its path: no user but the owners and root may be able
// to exchange it, or any folder from the system's root down to it, before it starts, by its
// mode or its access ACL.
#include "installer/trust/start_rule.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "installer/app/log_lines.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// No account has it; the tests run as root, who may give folders to it.
constexpr uid_t kStartRuleStranger = 4252;

// The ways a caller writes an application folder: as given, with a trailing separator (as
// shell completion writes a folder), with a doubled separator and with a "." part before its
// last element. Each names the same folder, and a program below it is named below the folder
// as written.
enum class Form { Given, TrailingSeparator, DoubledSeparator, DotPart };
constexpr Form kForms[] = {Form::Given, Form::TrailingSeparator, Form::DoubledSeparator,
                           Form::DotPart};

const char* FormName(Form form) {
    switch (form) {
        case Form::Given:
            return "as given";
        case Form::TrailingSeparator:
            return "with a trailing separator";
        case Form::DoubledSeparator:
            return "with a doubled separator";
        case Form::DotPart:
            return "with a \".\" part";
    }
    return "";
}

fs::path Written(const fs::path& folder, Form form) {
    const std::string parent = folder.parent_path().string();
    const std::string name = folder.filename().string();
    switch (form) {
        case Form::Given:
            return folder;
        case Form::TrailingSeparator:
            return folder.string() + "/";
        case Form::DoubledSeparator:
            return parent + "//" + name;
        case Form::DotPart:
            return parent + "/./" + name + "/.";
    }
    return folder;
}

// Every case of `cases` with every form of its application folder.
template <typename Case, std::size_t N>
std::vector<std::pair<const Case&, Form>> Cases(const Case (&cases)[N]) {
    std::vector<std::pair<const Case&, Form>> all;
    for (const Case& c : cases) {
        for (const Form form : kForms) all.emplace_back(c, form);
    }
    return all;
}

// The application folder "outer/inner/app" (or "outer/inner/link/app", through a link to
// "open", root's unless the case gives another owner) below the test's folder, holding its
// program "bin/P" (0755, root's); the folders above the application folder get the owners,
// modes and groups the case gives.
TEST(StartRuleTest, EveryFolderAboveTheApplicationFolderCountsToo) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving folders away needs root";
    const struct group* nogroup = ::getgrnam("nogroup");
    ASSERT_NE(nogroup, nullptr);
    const std::string nogroupWhy = "its group nogroup (gid " + std::to_string(nogroup->gr_gid) +
                                   "; no members listed) is the own group of ";
    struct Change {
        const char* path;  // below the test's folder
        mode_t mode;
        uid_t owner;
        gid_t group;
        const char* acl = nullptr;  // its access ACL, setfacl's long form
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
         nogroupWhy.c_str()},
        {"the folder above is another user's",
         {{"outer/inner", 0755, kStartRuleStranger, 0}},
         false,
         "outer/inner",
         "it belongs to uid 4252, and only root (uid 0) may own it"},
        {"the folder above is another user's, sticky",
         {{"outer/inner", 01777, kStartRuleStranger, 0}},
         false,
         "outer/inner",
         "it belongs to uid 4252, and only root (uid 0) may own it"},
        {"a link above the application folder leads into a folder open to all",
         {{"open", 0777, 0, 0}},
         true,
         "open",
         "others may write to it without the sticky bit"},
        {"a link above the application folder that its owner may replace in a sticky folder",
         {{"outer/inner", 01777, 0, 0}},
         true,
         "outer/inner/link",
         "it belongs to uid 4252, and only root (uid 0) may own it",
         kStartRuleStranger},
        {"a link above the application folder, another user's, in a folder only root may write",
         {},
         true,
         nullptr,
         nullptr,
         kStartRuleStranger},
        {"a link above the application folder leads into a sticky folder",
         {{"open", 01777, 0, 0}},
         true,
         nullptr,
         nullptr},
        {"an ACL lets another user write the folder above (setfacl -m u:4252:rwx)",
         {{"outer/inner", 0755, 0, 0, "u::rwx,g::r-x,o::r-x,u:4252:rwx,m::rwx"}},
         false,
         "outer/inner",
         "an ACL lets uid 4252 write to it without the sticky bit"},
        {"an ACL lets another user write the program",
         {{"outer/inner/app/bin/P", 0755, 0, 0, "u::rwx,g::r-x,o::r-x,u:4252:rwx,m::rwx"}},
         false,
         "outer/inner/app/bin/P",
         "an ACL lets uid 4252 write to it"},
        {"an ACL lets another user write where a link above the application folder leads",
         {{"open", 0755, 0, 0, "u::rwx,g::r-x,o::r-x,u:4252:rwx,m::rwx"}},
         true,
         "open",
         "an ACL lets uid 4252 write to it without the sticky bit"},
        {"a read-only ACL entry beside root's group's write",
         {{"outer/inner", 0775, 0, 0, "u::rwx,g::rwx,o::r-x,u:4252:r-x,m::rwx"}},
         false,
         nullptr,
         nullptr},
    };
    for (const auto& [c, form] : Cases(cases)) {
        SCOPED_TRACE(std::string(c.name) + ", the folder " + FormName(form));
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
            if (change.acl) {
                ASSERT_TRUE(testing::SetAccessAcl(folder / change.path, change.acl));
            }
        }
        testing::LogCapture log;
        const fs::path given = Written(app, form);
        const bool started = MayStart(given / "bin/P", given);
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

// Each refusal inside the application folder, and of a working folder that is gone, names
// the program, what is at fault there and why.
TEST(StartRuleTest, EveryRefusalNamesWhatIsAtFaultAndWhy) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving files away needs root";
    struct Case {
        const char* name;
        // Changes the application folder "app" (holding "bin/P", root's, 0755) below `f`.
        std::function<void(const ovra::test::TempFolder& f)> change;
        const char* program;  // the program asked about, below the test's folder
        const char* at;       // what the ERROR names as at fault, below the test's folder
        const char* why;
    };
    const auto give = [](const fs::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), kStartRuleStranger, kStartRuleStranger), 0);
    };
    const Case cases[] = {
        {"the program is another user's", [&](const auto& f) { give(f / "app/bin/P"); },
         "app/bin/P", "app/bin/P", "it belongs to uid 4252, and only root (uid 0) may own it"},
        {"a folder between the application folder and the program is another user's",
         [&](const auto& f) { give(f / "app/bin"); }, "app/bin/P", "app/bin",
         "it belongs to uid 4252, and only root (uid 0) may own it"},
        {"the program is a link of another user's",
         [&](const auto& f) {
             fs::create_symlink("P", f / "app/bin/Q");
             give(f / "app/bin/Q");
         },
         "app/bin/Q", "app/bin/Q",
         "as a link it belongs to uid 4252, and only root (uid 0) may own it"},
        {"a folder between is a link",
         [&](const auto& f) { fs::create_symlink("bin", f / "app/linked"); }, "app/linked/P",
         "app/linked", "it is a link"},
        {"the program is a pipe",
         [&](const auto& f) { ASSERT_EQ(::mkfifo((f / "app/bin/F").c_str(), 0755), 0); },
         "app/bin/F", "app/bin/F", "it is no regular file"},
        {"the program is missing", [](const auto&) {}, "app/bin/missing", "app/bin/missing",
         "it cannot be examined"},
        {"the program is outside the application folder",
         [&](const auto& f) { f.Write("elsewhere/P", "another program"); }, "elsewhere/P",
         "elsewhere/P", "it is not inside"},
    };
    for (const auto& [c, form] : Cases(cases)) {
        SCOPED_TRACE(std::string(c.name) + ", the folder " + FormName(form));
        ovra::test::TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        folder.Write("app/bin/P", "the application");
        for (const char* made : {"app", "app/bin", "app/bin/P"}) {
            ASSERT_EQ(::chmod((folder / made).c_str(), 0755), 0);
        }
        c.change(folder);
        // The program below the folder as written, or elsewhere as it is.
        const fs::path app = Written(folder / "app", form);
        const std::string program = c.program;
        const fs::path given =
            program.rfind("app/", 0) == 0 ? app / program.substr(4) : folder / program;
        testing::LogCapture log;
        std::wstring why;
        EXPECT_FALSE(MayStart(given, app, &why));
        const auto lines = log.LinesWith("ERROR");
        ASSERT_EQ(lines.size(), 1u);
        // Named as written once, whichever way the caller wrote them.
        const std::string reason = (folder / c.at).string() + ": " + c.why;
        const std::string named = "Not starting " + (folder / c.program).string() + ": " + reason;
        EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
        EXPECT_EQ(EncodeToString(StringView(why), Encoding::UTF8).rfind(reason, 0), 0u) << lines[0];
    }
}

// A run whose working folder was removed (a cleaned portable copy, a build folder) starts
// what it names by absolute paths; a relative path it cannot resolve, and names the
// working folder that is gone.
TEST(StartRuleTest, AWorkingFolderThatIsGoneCountsOnlyForRelativePaths) {
    ovra::test::TempFolder folder;
    folder.Write("app/P", "the application");
    ASSERT_EQ(::chmod((folder / "app/P").c_str(), 0755), 0);
    const fs::path gone = folder / "gone";
    fs::create_directory(gone);
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(back, 0);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    testing::LogCapture log;
    const bool absolute = MayStart(folder / "app/P", folder / "app");
    const bool relative = MayStart("app/P", folder / "app");
    const auto lines = log.LinesWith("ERROR");
    EXPECT_EQ(::fchdir(back), 0);
    ::close(back);
    EXPECT_TRUE(absolute) << (lines.empty() ? "" : lines[0]);
    EXPECT_FALSE(relative);
    ASSERT_EQ(lines.size(), 1u);
    const std::string named =
        "Not starting app/P: the working folder " + gone.string() + " (deleted) cannot be read";
    EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
}

// The application folder's owner is trusted for it and what it holds alone: a folder above
// that owner may change refuses, so that whoever may put an application folder in place
// never becomes trusted for the folders that let them. A user's run starts an installation
// another account made in a folder only root may change; root's run starts none of another
// account's, and says whose it is and what root's run needs. A link given as the application
// folder stands for where it leads, with that folder's owner; each way the folder is written
// gets the same answer.
TEST(StartRuleTest, TheApplicationFoldersOwnerIsTrustedForItAlone) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving folders away needs root";
    // The account that made the installation, and the user whose run it is; no account has
    // either.
    constexpr uid_t kMaker = kStartRuleStranger;
    constexpr uid_t kUser = kStartRuleStranger + 1;
    struct Case {
        const char* name;
        uid_t run;         // the run's effective user
        uid_t aboveOwner;  // of the folder above the application folder ("apps", 0755)
        const char* acl;   // the folder above's access ACL, setfacl's long form
        bool linked;       // the folder is given as root's link "link" to it
        // What the ERROR says, "{}" standing for the test's folder; nullptr: started.
        const char* told;
    };
    const Case cases[] = {
        {"a user's run of an installation another account made in a folder of root's", kUser, 0,
         nullptr, false, nullptr},
        {"a user's run of the installation of an account that owns the folder above", kUser, kMaker,
         nullptr, false,
         "another user could exchange it, {}/apps: it belongs to uid 4252, and only root (uid 0) "
         "or uid 4253 may own it"},
        {"a user's run below a folder an ACL lets the installation's account write", kUser, 0,
         "u::rwx,g::r-x,o::r-x,u:4252:rwx,m::rwx", false,
         "another user could exchange it, {}/apps: an ACL lets uid 4252 write to it without the "
         "sticky bit"},
        {"her own run of her installation in a folder of hers", kMaker, kMaker, nullptr, false,
         nullptr},
        {"root's run of another account's installation in a folder of root's", 0, 0, nullptr, false,
         "a root run starts only programs that only root may change: {}/apps/app belongs to uid "
         "4252"},
        {"a user's run through root's link to another account's installation", kUser, 0, nullptr,
         true, nullptr},
        {"root's run through root's link to another account's installation", 0, 0, nullptr, true,
         "a root run starts only programs that only root may change: {}/link, which leads to "
         "{}/apps/app, belongs to uid 4252"},
    };
    for (const auto& [each, form] : Cases(cases)) {
        // Named apart from the binding: the run's lambda below takes it.
        const Case& c = each;
        SCOPED_TRACE(std::string(c.name) + ", the folder " + FormName(form));
        ovra::test::TempFolder folder;
        folder.Write("apps/app/bin/P", "the application");
        for (const char* made : {"", "apps", "apps/app", "apps/app/bin", "apps/app/bin/P"}) {
            ASSERT_EQ(::chmod((folder / made).c_str(), 0755), 0);
        }
        for (const char* given : {"apps/app", "apps/app/bin", "apps/app/bin/P"}) {
            ASSERT_EQ(::chown((folder / given).c_str(), kMaker, kMaker), 0);
        }
        ASSERT_EQ(::chown((folder / "apps").c_str(), c.aboveOwner, 0), 0);
        if (c.acl) {
            ASSERT_TRUE(testing::SetAccessAcl(folder / "apps", c.acl));
        }
        if (c.linked) fs::create_symlink("apps/app", folder / "link");
        const fs::path app = Written(folder / (c.linked ? "link" : "apps/app"), form);
        // The answer, and the refusal's line, of a run as `c.run`.
        const std::optional<std::string> answer =
            testing::InOwnMountNamespace([&]() -> std::optional<std::string> {
                if (c.run != 0 && ::seteuid(c.run) != 0) return std::nullopt;
                testing::LogCapture log;
                const bool started = MayStart(app / "bin/P", app);
                const auto lines = log.LinesWith("Not starting");
                return std::string(started ? "started" : "refused") + "\n" +
                       (lines.empty() ? std::string() : lines[0]);
            });
        ASSERT_TRUE(answer);
        if (c.told == nullptr) {
            EXPECT_EQ(*answer, "started\n");
            continue;
        }
        EXPECT_EQ(answer->rfind("refused\n", 0), 0u) << *answer;
        std::string told = c.told;
        for (std::size_t at; (at = told.find("{}")) != std::string::npos;) {
            told.replace(at, 2, folder.path().string());
        }
        EXPECT_NE(answer->find(told), std::string::npos) << *answer;
    }
}

}  // namespace
}  // namespace ovra::zenkard
