/*
 * Checks the folder lookups, shell quoting, executable link and write probe against the running
 * system, steering them through environment variables, fake programs and temporary folders. Cases
 * that need another user id or login user id run in a forked child, because such a change cannot
 * be undone in the test process; the child reports by its exit status, as an expectation failing
 * there would not reach the parent. Several tests skip when the session has a login name, since
 * GetHomeDir asks for that name's account before it looks at HOME.
 */
#include "installer/app/platform_dirs.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "base/process/process.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"
#include "installer/app/test_programs.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::AsNobody;
using testing::FakePrograms;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempFolder;

// Binary mode and the stream buffer keep NUL bytes, which RecordedArgs needs. A file that cannot
// be opened reads as an empty string.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words a fake program was called with, as it wrote them (each ended by a NUL).
std::vector<std::string> RecordedArgs(const fs::path& file) {
    std::vector<std::string> args;
    std::string all = ReadAll(file);
    std::size_t start = 0;
    // Each NUL ends one word, so "a\0\0b\0" gives "a", an empty word and "b". Text after the last
    // NUL is dropped.
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
        args.push_back(all.substr(start, end - start));
    }
    return args;
}

TEST(QuoteForShellTest, EveryTextIsOneWord) {
    // The literals double each backslash: it's becomes 'it'\''s' for the shell, which closes the
    // quotes, adds an escaped quote and opens them again.
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"$(rm -rf ~) `x` \"q\" \\", "'$(rm -rf ~) `x` \"q\" \\'"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteForShell(c.text), c.quoted) << c.text;
    // The length 3 is passed because a plain literal would end at the NUL. Three characters go in
    // and two remain between the quotes.
    EXPECT_EQ(QuoteForShell(std::string("a\0b", 3)), "'ab'");
}

TEST(PlatformDirsTest, HomeFromTheEnvironmentWithoutALoginName) {
    // A login name of the effective user's account would decide before HOME is read, and the
    // answers below would no longer follow from HOME.
    if (getlogin()) GTEST_SKIP() << "this session has a login name";
    PlatformDirsLinux dirs;
    TempFolder someone;
    {
        ScopedEnv home("HOME", someone.Path().string());
        EXPECT_EQ(dirs.GetHomeDir(), someone.Path());
        EXPECT_EQ(GetProgramFolder(dirs), someone.Path() / ".KvetAdmin");
    }
    // A home that is not there is no home (the program folder would otherwise make it): the
    // account's is taken instead, when it is there.
    const struct passwd* account = ::getpwuid(geteuid());
    // Whether the account's home exists differs between machines, containers above all, so the
    // expected fallback is worked out here the way AccountHome does it.
    const std::optional<fs::path> accounts = account && fs::is_directory(account->pw_dir)
                                                 ? std::optional<fs::path>(account->pw_dir)
                                                 : std::nullopt;
    // In order: HOME unset, empty, naming a missing folder, and naming a file. IsFolder turns down
    // the last three.
    const std::optional<std::string> noHome[] = {
        std::nullopt,
        std::string(),
        (someone.Path() / "missing" / "abc").string(),
        someone.Write("file", "not a folder").string(),
    };
    for (const std::optional<std::string>& value : noHome) {
        ScopedEnv home("HOME", value);
        EXPECT_EQ(dirs.GetHomeDir(), accounts) << value.value_or("unset");
        EXPECT_EQ(GetProgramFolder(dirs),
                  accounts ? std::optional<fs::path>(*accounts / ".KvetAdmin") : std::nullopt);
    }
    // The lookups only answer. Neither the missing folder nor its parent may have been created on
    // the way.
    EXPECT_FALSE(fs::exists(someone.Path() / "missing"));
}

// A run with no usable HOME (a service, "env -i") and no home from the account database
// either has none, and the text says what is missing.
TEST(PlatformDirsTest, WithoutAnyHomeTheTextNamesWhatIsMissing) {
    if (geteuid() != 0) GTEST_SKIP() << "taking another user id needs root";
    if (getlogin()) GTEST_SKIP() << "this session has a login name";
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TempFolder folder;
    // Whether or not nobody may reach this file, stat either fails or reports something other than
    // a folder, so the expected text is the same.
    const std::string file = folder.Write("file", "not a folder").string();
    // No account has the first user id.
    struct Case {
        uid_t user;
        std::optional<std::string> home;
        std::string expected;
    };
    const std::string nobodys = std::to_string(nobody->pw_uid);
    const Case cases[] = {
        {4252, std::nullopt,
         "HOME is not set, and the account database has no entry for user 4252"},
        {nobody->pw_uid, std::string(),
         "HOME is empty, and the home " + std::string(nobody->pw_dir) +
             " the account database gives user " + nobodys + " is no folder"},
        {nobody->pw_uid, file,
         "HOME " + file + " is no folder, and the home " + std::string(nobody->pw_dir) +
             " the account database gives user " + nobodys + " is no folder"},
    };
    // Two cases expect that nobody's home does not exist. Where it does, GetHomeDir would return
    // it and there would be no missing home to explain.
    if (fs::is_directory(nobody->pw_dir)) GTEST_SKIP() << "nobody's home is a folder here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv home("HOME", c.home);
        // For root, setuid replaces the real, effective and saved ids for good. Each case
        // therefore gets its own child, and the parent stays root for the next one.
        const pid_t child = ::fork();
        if (child == 0) {
            // Status 2 tells a failed change of user from a wrong answer, which gives 1. The
            // parent prints the raw wait status, where these show as 512 and 256. _exit also keeps
            // destructors and exit handlers inherited from the parent from running in the child.
            if (::setuid(c.user) != 0) ::_exit(2);
            const PlatformDirsLinux dirs;
            const bool none = !dirs.GetHomeDir() && !GetProgramFolder(dirs);
            // The expected text is widened byte by byte for the comparison, which is right for
            // ASCII only.
            const std::wstring why = WhyNoHomeDir();
            ::_exit(none && why == std::wstring(c.expected.begin(), c.expected.end()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Root's run keeps to its own home: a HOME of its own, else its account's, never one of a
// user's that "sudo -E" or "su -m" kept, whether or not there is a login name (another
// account's under sudo, none in a container or a login made without pam_loginuid) or
// SUDO_UID; the programs it starts get the same home as their HOME.
TEST(PlatformDirsTest, RootKeepsToItsOwnHome) {
    if (geteuid() != 0) GTEST_SKIP() << "setting a login name needs root";
    const struct passwd* nobody = ::getpwnam("nobody");
    const struct passwd* root = ::getpwuid(0);
    ASSERT_TRUE(nobody && root);
    // The cases that fall back to this home need it to exist, since AccountHome gives no answer
    // for a missing folder.
    const std::string rootsHome = root->pw_dir;
    const uid_t user = nobody->pw_uid;
    TempFolder folder;
    const fs::path own = folder.Path() / "root's";
    const fs::path users = folder.Path() / "user's";
    // Root's, but others may add to them: HOME=/tmp, one open to all, one an ACL opens.
    const fs::path sticky = folder.Path() / "sticky";
    const fs::path open = folder.Path() / "open";
    const fs::path acl = folder.Path() / "acl";
    fs::create_directories(own);
    fs::create_directories(users);
    // The owner alone makes this folder unfit as root's HOME: WhyNotOwnHome compares it with the
    // effective user before it looks at who else may write.
    ASSERT_EQ(::chown(users.c_str(), user, user), 0);
    for (const auto& [made, mode] : {std::pair{sticky, 01777}, {open, 0777}, {acl, 0755}}) {
        fs::create_directories(made);
        // Set apart from the creation because the umask cuts a new folder's mode: under 022 the
        // open folder would come out as 0755, closed to others.
        ASSERT_EQ(::chmod(made.c_str(), mode), 0);
    }
    // User 4242 gets write access although the owning group and all others keep r-x. The mask must
    // include w, or it would cancel that entry.
    ASSERT_TRUE(testing::SetAccessAcl(acl, "u::rwx,g::r-x,o::r-x,u:4242:rwx,m::rwx"));
    // No login user id, as /proc/self/loginuid reads it.
    constexpr uid_t kNoLogin = static_cast<uid_t>(-1);
    struct Case {
        const char* name;
        uid_t login;
        fs::path home;
        bool sudoUid;
        std::string expected;
    };
    // A HOME that passes WhyNotOwnHome is expected back. The user's folder fails by its owner, and
    // sticky, open and acl fail by who may add to them, which leaves root's account home. SUDO_UID
    // is present in some cases and absent in others, and must not matter.
    const Case cases[] = {
        {"plain sudo: HOME root's", user, own, true, own.string()},
        {"sudo -E: HOME the user's", user, users, true, rootsHome},
        {"sudo -E without a login name", kNoLogin, users, true, rootsHome},
        {"su -m without a login name", kNoLogin, users, false, rootsHome},
        {"a HOME of root's without a login name", kNoLogin, own, false, own.string()},
        {"no HOME (a service, env -i)", kNoLogin, fs::path(), false, rootsHome},
        {"HOME a folder of root's others may add to, sticky (HOME=/tmp)", kNoLogin, sticky, false,
         rootsHome},
        {"HOME a folder of root's open to all", kNoLogin, open, false, rootsHome},
        {"HOME a folder of root's an ACL lets another user write", kNoLogin, acl, false, rootsHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv home("HOME",
                       c.home.empty() ? std::nullopt : std::optional<std::string>(c.home.string()));
        ScopedEnv sudoUid("SUDO_UID", c.sudoUid ? std::optional<std::string>(std::to_string(user))
                                                : std::nullopt);
        // The login name is the process's login user id, which root may set once per process.
        const pid_t child = ::fork();
        if (child == 0) {
            std::ofstream loginuid("/proc/self/loginuid");
            // kNoLogin is written as 4294967295, the kernel's value for a login user id that is
            // not set.
            loginuid << c.login << std::flush;
            // A write that seems to succeed is not enough: getlogin must also find a name exactly
            // when the case has a login user, or the case would test another situation than its
            // name says.
            const bool set = loginuid && (getlogin() == nullptr) == (c.login == kNoLogin);
            const PlatformDirsLinux dirs;
            const std::optional<fs::path> got = set ? dirs.GetHomeDir() : std::nullopt;
            // For root this always follows GetHomeDir, so HOME is read only afterwards, to see
            // what a started program would inherit.
            GiveTheRunsHomeToItsPrograms(dirs);
            const char* given = std::getenv("HOME");
            const bool kept = got && got->string() == c.expected && given && given == c.expected;
            ::_exit(!set ? 2 : kept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Only a login user id that could not be set gives 2, so a wrong home, which gives 1, is
        // not hidden by the skip. The skip leaves the whole test, not just this case.
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no login user id can be set";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(PlatformDirsTest, DownloadsFolderFromXdgUserDir) {
    if (getlogin()) GTEST_SKIP() << "this session has a login name";
    TempFolder home;
    ScopedEnv homeVar("HOME", home.Path().string());
    FakePrograms fakes;
    const fs::path seen = home.Path() / "seen";
    // The fake notes its first argument and the variable, one per line. It then prints the folder
    // name with a newline in the middle and one at the end; printf makes both from the \n in its
    // format.
    fakes.Add("xdg-user-dir", "printf '%s\\n' \"$1\" \"$XDG_HOME_CONFIG\" > '" + seen.string() +
                                  "'\nprintf '/home/u/Загр\\nузки\\n'\n");
    PlatformDirsLinux dirs;
    EXPECT_EQ(dirs.GetDownloadsDir(), fs::path("/home/u/Загрузки"))
        << "every newline is removed, not only the last";
    // The fake saw the variable, so it was set before the program was started.
    EXPECT_EQ(ReadAll(seen), "DOWNLOAD\n" + (home.Path() / ".config").string() + "\n");
    EXPECT_EQ(std::getenv("XDG_HOME_CONFIG"), (home.Path() / ".config").string());

    // The exit status is not looked at: no output gives an empty path, which differs from the
    // empty optional of a missing home.
    fakes.Add("xdg-user-dir", "exit 1\n");
    EXPECT_EQ(dirs.GetDownloadsDir(), fs::path()) << "nothing printed is still an answer";
}

class SelectFolderTest : public ::testing::Test {
protected:
    // A zenity that records its arguments, prints `output` and ends with `status`.
    void FakeZenity(const std::string& output, int status) {
        // A NUL after each argument keeps words with blanks or newlines apart. `output` becomes a
        // printf format between single quotes, so escapes such as \n work in it, while a single
        // quote or a percent sign would change the script.
        fakes.Add("zenity", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + args.string() +
                                "'\nprintf '" + output + "'\nexit " + std::to_string(status) +
                                "\n");
    }

    TempFolder folder;
    // Built from `folder`, which must stay declared before it.
    fs::path args = folder.Path() / "args";
    FakePrograms fakes;
    PlatformDirsLinux dirs;
};

TEST_F(SelectFolderTest, ThePickedFolderWithoutTrailingSlashOrNewline) {
    // The output ends in two slashes and a newline. SelectFolder takes all three off from the
    // back, whatever their order.
    FakeZenity("/home/u/picked//\\n", 0);
    EXPECT_EQ(dirs.SelectFolder(L"", L""), fs::path("/home/u/picked"));
    // An empty title or start folder adds no option at all, not an option with an empty word.
    EXPECT_EQ(RecordedArgs(args), (std::vector<std::string>{"--file-selection", "--directory"}));
}

TEST_F(SelectFolderTest, TitleAndStartFolderReachZenityUnchangedAsOneWordEach) {
    FakeZenity("/x\\n", 0);
    // Holds what a shell acts on outside single quotes: blanks, a quote, two forms of command
    // substitution and double quotes. Were one of the substitutions run, the recorded word would
    // hold the output of id.
    const std::wstring title = L"Выбор папки: it's $(id) `id` \"q\"";
    const std::wstring start = L"/tmp/a b/'c'";
    EXPECT_EQ(dirs.SelectFolder(start, title), fs::path("/x"));
    EXPECT_EQ(RecordedArgs(args),
              (std::vector<std::string>{"--file-selection", "--directory", "--title",
                                        "Выбор папки: it's $(id) `id` \"q\"", "--filename",
                                        "/tmp/a b/'c'"}));
}

TEST_F(SelectFolderTest, CancelledOrFailedDialogAnswersNothing) {
    // A path is printed here although the status is 1, so the status alone must decide.
    FakeZenity("/home/u/picked\\n", 1);
    EXPECT_FALSE(dirs.SelectFolder(L"", L""));
    FakeZenity("", 255);
    EXPECT_FALSE(dirs.SelectFolder(L"/tmp", L"t"));
}

TEST_F(SelectFolderTest, RootAndInvalidUtf8) {
    // Taking off the slash leaves nothing, yet the result is an empty path and not the empty
    // optional of a cancelled dialog.
    FakeZenity("/\\n", 0);
    EXPECT_EQ(dirs.SelectFolder(L"", L""), fs::path()) << "every trailing '/' is removed";
    // printf turns \377 into the byte 0xFF, which is never valid in UTF-8. It is decoded to ".",
    // so the name becomes ".x".
    FakeZenity("/home/\\377x\\n", 0);
    EXPECT_EQ(dirs.SelectFolder(L"", L""), fs::path("/home/.x"));
}

TEST(PlatformDirsTest, CurrentExecutableAndItsFolder) {
    PlatformDirsLinux dirs;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    {
        // This file need not exist: the variable's text is returned without a look at the disk.
        ScopedEnv appImage("APPIMAGE", std::string("/opt/apps/Kvet.AppImage"));
        EXPECT_EQ(dirs.GetCurrentExecutable(true), fs::path("/opt/apps/Kvet.AppImage"));
        EXPECT_EQ(dirs.GetCurrentExecutable(false), self);
        // The AppImage is preferred even though false is passed, because the argument is ignored.
        EXPECT_EQ(dirs.GetInstalledAppPath(false), fs::path("/opt/apps"));
    }
    ScopedEnv emptyAppImage("APPIMAGE", std::string(""));
    EXPECT_EQ(dirs.GetCurrentExecutable(true), self);
    EXPECT_EQ(dirs.GetInstalledAppPath(true), self.parent_path());
    EXPECT_FALSE(dirs.GetSystemAppsDir());
}

// The running program's path as it lies on disk now: a program started from a path longer
// than 1,024 bytes, one whose file was replaced while it ran (a new maintenance copy renamed
// over it), and one whose own name ends in the kernel's mark.
TEST(PlatformDirsTest, ExecutableLinkNamesTheWholePathWithoutTheDeletedMark) {
    TempFolder folder;
    // Each added part is 201 bytes with its separator, so the folder's path ends between 3000 and
    // 3200 bytes. That is well past 1,024 but within the 4096 that Linux accepts for a path.
    fs::path deep = folder.Path();
    while (deep.string().size() < 3000) deep /= std::string(200, 'd');
    struct Case {
        fs::path exe;
        bool replace;
    };
    // Only the second program loses its file while it runs. The third has the mark in its real
    // name, and its link count above zero must keep the name whole.
    const Case cases[] = {
        {deep / "maintenance", false},
        {folder.Path() / "maintenance", true},
        {folder.Path() / "maintenance (deleted)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe.string());
        fs::create_directories(c.exe.parent_path());
        fs::copy_file("/bin/sleep", c.exe, fs::copy_options::overwrite_existing);
        // The long sleep keeps the process, and with it its exe link, alive until the link has
        // been read.
        ovra::Process child = ovra::Process::Run(c.exe.wstring(), {L"600"}, 0, L"", false);
        if (c.replace) {
            const fs::path next = folder.Path() / ".maintenance-next";
            fs::copy_file("/bin/sleep", next, fs::copy_options::overwrite_existing);
            // Renaming takes the last name from the running file, so its link count drops to 0 and
            // the kernel adds " (deleted)". Without the mark the path names the new file. Writing
            // into the running file instead would be refused.
            fs::rename(next, c.exe);
        }
        const fs::path link = "/proc/" + std::to_string(child.Pid()) + "/exe";
        EXPECT_EQ(ReadExecutableLink(link), c.exe);
        child.Kill();
    }
}

TEST(PlatformDirsTest, RootIsTheEffectiveUser) { EXPECT_EQ(IsRunningAsRoot(), geteuid() == 0); }

class WritePermissionTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Must match kProbeName, which only platform_dirs.cpp can see. With another name the planted
    // files would no longer be in the probe's way.
    fs::path probe = folder.Path() / "test_permissions.test";
};

TEST_F(WritePermissionTest, AWritableFolderAndNoProbeLeftBehind) {
    EXPECT_TRUE(HasWritePermission(folder.Path()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(probe)));
}

// A file planted under the probe's name is neither emptied nor removed.
TEST_F(WritePermissionTest, APlantedFileIsLeftAlone) {
    folder.Write("test_permissions.test", "precious");
    // The exclusive open fails with EEXIST here, so the answer comes from the folder's own
    // permission.
    EXPECT_TRUE(HasWritePermission(folder.Path()));
    EXPECT_EQ(ReadAll(probe), "precious");
}

// A link planted under the probe's name is not followed: its target is not created.
TEST_F(WritePermissionTest, APlantedLinkIsNotFollowed) {
    TempFolder elsewhere;
    const fs::path target = elsewhere.Path() / "created-through-the-link";
    // The target does not exist, so an open that followed the link would create it. O_EXCL counts
    // even a dangling link as an existing file.
    fs::create_symlink(target, probe);
    EXPECT_TRUE(HasWritePermission(folder.Path()));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(probe)));
}

TEST_F(WritePermissionTest, AFolderWithoutWritePermission) {
    fs::permissions(folder.Path(), fs::owner_read | fs::owner_exe | fs::group_read | fs::group_exe |
                                       fs::others_read | fs::others_exe);
    const fs::path path = folder.Path();
    if (geteuid() == 0) {
        // Permission bits do not hold root back, so the question is asked as nobody.
        EXPECT_FALSE(AsNobody([&path] { return HasWritePermission(path); }));
        // The counterpart to the line above: nobody can get a true answer, so the false one comes
        // from the folder's mode.
        EXPECT_TRUE(AsNobody([] { return HasWritePermission("/tmp"); }));
    } else {
        EXPECT_FALSE(HasWritePermission(path));
    }
    // Without write permission on the folder, an ordinary user could not remove entries from it.
    fs::permissions(folder.Path(), fs::owner_all);
}

TEST_F(WritePermissionTest, AFileIsTestedWithoutBeingChanged) {
    const fs::path file = folder.Write("data.bin", "keep me");
    EXPECT_TRUE(HasWritePermission(file));
    EXPECT_EQ(ReadAll(file), "keep me");

    const fs::path missing = folder.Path() / "missing.bin";
    // For a missing file the parent folder decides, by write and search permission, and nothing is
    // created to find out.
    EXPECT_TRUE(HasWritePermission(missing));
    EXPECT_FALSE(fs::exists(missing));

    // Mode 0444 takes writing from the owner as well, so the test also holds for an ordinary user
    // who owns the file.
    fs::permissions(file, fs::owner_read | fs::group_read | fs::others_read);
    if (geteuid() == 0) {
        EXPECT_FALSE(AsNobody([&file] { return HasWritePermission(file); }));
    } else {
        EXPECT_FALSE(HasWritePermission(file));
    }
}

}  // namespace
}  // namespace ovra::zenkard
