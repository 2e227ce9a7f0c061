#include "libs/installer/implementation/stages/maintenance_copy.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <climits>
#include <functional>
#include <regex>
#include <string>

#include "base/files/remove_tree.h"
#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "installer/trust/trust_test_support.h"
#include "libs/installer/implementation/stages/foreign_files_test_support.h"
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;

constexpr fs::perms kAllPerms = fs::perms_mask;

TEST(CopyAppDirTest, CopiesTheTreeWithExecutableFiles) {
    ovra::test::TempFolder folder;
    const fs::path src = folder.MakeDir("app");
    folder.Write("app/maintenance", "installer");
    folder.Write("app/lib/libovra-roz300.so", "library");
    folder.MakeDir("app/share/empty");
    fs::permissions(folder / "app/lib/libovra-roz300.so", fs::owner_read | fs::owner_write);
    fs::create_symlink("lib/libovra-roz300.so", src / "link-to-file");
    folder.Write("outside/file", "not copied");
    fs::create_symlink(folder / "outside", src / "link-to-folder");

    const std::optional<fs::path> root = CopyAppDir(src, folder / "tmp");
    ASSERT_EQ(root, folder / "tmp/app");
    EXPECT_EQ(folder.Read("tmp/app/maintenance"), "installer");
    EXPECT_EQ(folder.Read("tmp/app/lib/libovra-roz300.so"), "library");
    EXPECT_TRUE(fs::is_directory(folder / "tmp/app/share/empty"));
    for (const char* file : {"tmp/app/maintenance", "tmp/app/lib/libovra-roz300.so"}) {
        EXPECT_EQ(fs::status(folder / file).permissions() & kAllPerms, fs::perms(0755)) << file;
    }
    // Links stay links; a link to a folder is not entered.
    EXPECT_EQ(fs::read_symlink(folder / "tmp/app/link-to-file"), "lib/libovra-roz300.so");
    EXPECT_EQ(fs::read_symlink(folder / "tmp/app/link-to-folder"), folder / "outside");
    EXPECT_FALSE(fs::exists(folder / "tmp/app/link-to-folder/file") &&
                 !fs::is_symlink(folder / "tmp/app/link-to-folder"));
}

// The folder's lock belongs to the installed folder: a copy holding it would be taken by
// the lock's next user for the folder's own, and a planted folder there is no part of it.
TEST(CopyAppDirTest, LeavesTheFoldersLockOut) {
    for (const bool planted : {false, true}) {
        ovra::test::TempFolder folder;
        const fs::path src = folder.MakeDir("app");
        folder.Write("app/maintenance", "installer");
        if (planted) {
            folder.Write("app/.update.lock/inside", "planted");
        } else {
            folder.Write("app/.update.lock", "");
        }
        ASSERT_EQ(CopyAppDir(src, folder / "tmp"), folder / "tmp/app") << planted;
        EXPECT_EQ(folder.Read("tmp/app/maintenance"), "installer") << planted;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "tmp/app/.update.lock"))) << planted;
    }
}

// A copied link must not change the mode of a file outside the copy.
TEST(CopyAppDirTest, LeavesWhatALinkPointsAtAlone) {
    ovra::test::TempFolder folder;
    const fs::path src = folder.MakeDir("app");
    folder.Write("app/maintenance", "installer");
    folder.Write("outside/library.so", "library");
    fs::permissions(folder / "outside/library.so", fs::owner_read | fs::owner_write);
    fs::create_symlink(folder / "outside/library.so", src / "library.so");

    ASSERT_EQ(CopyAppDir(src, folder / "tmp"), folder / "tmp/app");
    EXPECT_EQ(fs::read_symlink(folder / "tmp/app/library.so"), folder / "outside/library.so");
    EXPECT_EQ(fs::status(folder / "outside/library.so").permissions() & kAllPerms, fs::perms(0600));
    EXPECT_EQ(fs::status(folder / "tmp/app/maintenance").permissions() & kAllPerms,
              fs::perms(0755));
}

TEST(CopyAppDirTest, CopiesAFolderOfEmptyFolders) {
    ovra::test::TempFolder folder;
    folder.MakeDir("app/a/b");
    EXPECT_EQ(CopyAppDir(folder / "app", folder / "tmp"), folder / "tmp/app");
    EXPECT_TRUE(fs::is_directory(folder / "tmp/app/a/b"));
}

TEST(CopyAppDirTest, ReportsWhatCannotBeCopied) {
    struct Case {
        const char* name;
        std::function<void(const ovra::test::TempFolder&)> setUp;
        std::string error;
    };
    const auto oneFile = [](const ovra::test::TempFolder& f) { f.Write("app/file", "new"); };
    const Case cases[] = {
        {"empty source", [](const ovra::test::TempFolder& f) { f.MakeDir("app"); },
         "Empty app dir"},
        {"root is a file",
         [&](const ovra::test::TempFolder& f) {
             oneFile(f);
             f.Write("tmp", "a file where the folder goes");
         },
         "Failed to create dst app dir"},
        {"file exists already",
         [&](const ovra::test::TempFolder& f) {
             oneFile(f);
             f.Write("tmp/app/file", "old");
         },
         "Copy error"},
    };
    for (const Case& c : cases) {
        ovra::test::TempFolder folder;
        c.setUp(folder);
        LogCapture log;
        EXPECT_EQ(CopyAppDir(folder / "app", folder / "tmp"), std::nullopt) << c.name;
        EXPECT_TRUE(log.Has(c.error)) << c.name;
    }
}

// Whatever the listing meets ends the copy with its line, never with an exception: a source
// gone, a folder nested deeper than the system's path limit.
TEST(CopyAppDirTest, AListingErrorEndsTheCopyWithItsLine) {
    struct Case {
        const char* name;
        std::function<void(const ovra::test::TempFolder&)> setUp;
    };
    const Case cases[] = {
        {"missing source", [](const ovra::test::TempFolder&) {}},
        {"path too long",
         [](const ovra::test::TempFolder& f) {
             f.Write("app/maintenance", "installer");
             ASSERT_TRUE(testing::MakeTooDeepFolders(f / "app"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        c.setUp(folder);
        LogCapture log;
        std::optional<fs::path> copied = folder / "not set";
        EXPECT_NO_THROW(copied = CopyAppDir(folder / "app", folder / "tmp"));
        EXPECT_EQ(copied, std::nullopt);
        EXPECT_TRUE(log.Has("Unable to list"));
        boost::system::error_code ignored;
        // Deeper than the folder's own removal reaches.
        ovra::filesystem::RemoveTree(folder / "app", ignored);
        ovra::filesystem::RemoveTree(folder / "tmp", ignored);
    }
}

// A folder the owner gave to another user inside the application folder holds that user's
// programs: the copy, which root runs from, takes none of them, nor another user's file at
// the top, nor a FIFO or socket; the installer's own copy is the program found.
TEST(CopyAppDirTest, TakesOnlyWhatTheFolderOwnerOwns) {
    ovra::test::TempFolder folder;
    const fs::path src = folder.MakeDir("app");
    folder.Write("app/maintenance", "installer");
    folder.Write("app/lib/libovra-roz300.so", "library");
    folder.Write("app/userdata/maintenance", "the user's program");
    folder.Write("app/userdata/KvetAdmin", "the user's program");
    folder.Write("app/planted", "the user's file");
    for (const char* entry :
         {"app/userdata", "app/userdata/maintenance", "app/userdata/KvetAdmin", "app/planted"}) {
        ASSERT_TRUE(testing::GiveToOtherUser(folder / entry)) << entry;
    }
    fs::create_symlink("lib", src / "users-link");
    ASSERT_TRUE(testing::GiveToOtherUser(src / "users-link"));
    ASSERT_EQ(::mkfifo((src / "fifo").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (src / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);

    LogCapture log;
    ASSERT_EQ(CopyAppDir(src, folder / "tmp"), folder / "tmp/app");
    EXPECT_EQ(folder.Read("tmp/app/maintenance"), "installer");
    EXPECT_EQ(folder.Read("tmp/app/lib/libovra-roz300.so"), "library");
    for (const char* left : {"userdata", "planted", "users-link", "fifo", "socket"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "tmp/app" / left))) << left;
        EXPECT_TRUE(log.Has("Leaving out " + (src / left).string())) << left;
    }
    testing::PipelineTestContext test;
    PipelineContext context;
    context.maintenance_install_path = src.string();
    const std::optional<ExecutablePaths> found =
        GetMaintenanceExe(test.context, context).Do(folder / "tmp");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->run_path, folder / "tmp/app/maintenance");
}

// An installed application folder `app` below `folder`: its maintenance program and a
// library in a folder of its own, with a file deeper down.
fs::path WriteInstalledTree(ovra::test::TempFolder& folder, const std::string& app) {
    const fs::path src = folder.MakeDir(app);
    folder.Write(app + "/maintenance", "installer");
    folder.Write(app + "/lib/libovra-roz300.so", "library");
    folder.Write(app + "/lib/deeper/file", "data");
    return src;
}

// What another user could have written or put in place is no part of the copy root runs
// from: a file others may write, and a folder another user controls with all it holds, by
// its mode or its access ACL; what only the owner (and root) could change is copied, a sticky
// folder's and root's group's too, and what an ACL lets another user only read.
TEST(CopyAppDirTest, LeavesOutWhatAnotherUserCouldHaveChanged) {
    struct Case {
        const char* name;
        const char* entry;  // below app/, given `mode` (and the other user's group)
        mode_t mode;
        bool othersGroup;
        bool copied;
        const char* acl = nullptr;  // its access ACL, setfacl's long form
    };
    const std::string foreign = std::to_string(testing::kForeignUser);
    const std::string writes = "u::rwx,g::r-x,o::r-x,u:" + foreign + ":rwx,m::rwx";
    const std::string reads = "u::rwx,g::rwx,o::r-x,u:" + foreign + ":r-x,m::rwx";
    const Case cases[] = {
        {"a file others may write", "lib/libovra-roz300.so", 0666, false, false},
        {"a file its group may write, the group another user's", "lib/libovra-roz300.so", 0664,
         true, false},
        {"a file root's group may write", "lib/libovra-roz300.so", 0664, false, true},
        {"a folder others may write", "lib", 0777, false, false},
        {"a folder its group may write, the group another user's", "lib", 0775, true, false},
        {"a folder others may write with the sticky bit", "lib", 01777, false, true},
        {"a file an ACL lets another user write", "lib/libovra-roz300.so", 0644, false, false,
         writes.c_str()},
        {"a folder an ACL lets another user write", "lib", 0755, false, false, writes.c_str()},
        {"a file an ACL lets another user read", "lib/libovra-roz300.so", 0664, false, true,
         reads.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const fs::path src = WriteInstalledTree(folder, "app");
        const fs::path changed = src / c.entry;
        ASSERT_EQ(::chown(changed.c_str(), 0, c.othersGroup ? testing::kForeignUser : 0), 0);
        ASSERT_EQ(::chmod(changed.c_str(), c.mode), 0);
        if (c.acl) {
            ASSERT_TRUE(testing::SetAccessAcl(changed, c.acl));
        }
        LogCapture log;
        ASSERT_EQ(CopyAppDir(src, folder / "tmp"), folder / "tmp/app");
        EXPECT_EQ(folder.Read("tmp/app/maintenance"), "installer");
        EXPECT_EQ(fs::exists(folder / "tmp/app/lib/libovra-roz300.so"), c.copied);
        EXPECT_EQ(log.Has("Leaving out " + changed.string() + ": another user could have changed"),
                  !c.copied);
        if (std::string(c.entry) == "lib") {
            EXPECT_EQ(fs::exists(folder / "tmp/app/lib/deeper/file"), c.copied);
        }
    }
}

TEST(CopyAppDirTest, AFolderAnotherUserControlsIsNotCopied) {
    for (const mode_t mode : {0777, 0775}) {
        ovra::test::TempFolder folder;
        const fs::path src = folder.MakeDir("app");
        folder.Write("app/maintenance", "installer");
        ASSERT_EQ(::chown(src.c_str(), 0, testing::kForeignUser), 0);
        ASSERT_EQ(::chmod(src.c_str(), mode), 0);
        LogCapture log;
        EXPECT_EQ(CopyAppDir(src, folder / "tmp"), std::nullopt) << std::oct << mode;
        EXPECT_TRUE(log.Has("Not copying " + src.string() + ": another user could have changed"))
            << std::oct << mode;
        EXPECT_FALSE(fs::exists(folder / "tmp/app/maintenance"));
    }
}

// The installed tree is asked before it is copied what the launcher asks of a program it
// starts there: a maintenance program, or a folder from the system's root down to it, that
// another user could exchange ends the copy before anything is copied.
TEST(CopyLocalMaintenanceTest, CopiesOnlyATreeWhoseProgramMayStart) {
    struct Case {
        const char* name;
        const char* changed;  // below the test's folder
        mode_t mode;
        bool copied;
        const char* logged;  // a part of the refusal's line; empty: none
    };
    const Case cases[] = {
        {"as installed", "above/app/maintenance", 0755, true, ""},
        {"a program root's group may write", "above/app/maintenance", 0775, true, ""},
        {"a program others may write", "above/app/maintenance", 0777, false,
         "another user could exchange it"},
        {"the application folder others may write", "above/app", 0777, false,
         "another user could exchange it"},
        {"a folder above others may write", "above", 0777, false, "another user could exchange it"},
        {"a folder above others may write with the sticky bit", "above", 01777, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const fs::path src = WriteInstalledTree(folder, "above/app");
        ASSERT_EQ(::chmod((folder / c.changed).c_str(), c.mode), 0);
        testing::PipelineTestContext test;
        PipelineContext context;
        LogCapture log;
        const std::optional<fs::path> copy =
            CopyLocalMaintenance(test.context, context).Do(src, folder / "tmp");
        EXPECT_EQ(copy.has_value(), c.copied);
        EXPECT_EQ(fs::exists(folder / "tmp/app/maintenance"), c.copied);
        if (!c.copied) {
            EXPECT_TRUE(log.Has(c.logged));
            EXPECT_TRUE(log.Has("Not copying " + src.string()));
        }
    }
}

// An installation folder given as a link (a program folder moved to a larger disk, a link of
// its user's to it) is judged as the start rule judges it: who may replace the link, then the
// folder it leads to with that folder's owner. Where both hold, the folder it leads to is
// copied under the link's name and its maintenance program found there; a refusal names the
// link and what is wrong with it.
TEST(CopyLocalMaintenanceTest, AFolderGivenByALinkIsCopiedAsTheFolderItLeadsTo) {
    struct Case {
        const char* name;
        // Changes the link "links/KvetAdmin" (root's, to "../disk/app") or what it leads to.
        std::function<void(const ovra::test::TempFolder& f)> change;
        const char* logged;  // a part of the refusal's line, "{}" the test's folder; null: copied
    };
    const std::string foreign = std::to_string(testing::kForeignUser);
    const std::string belongs =
        "it belongs to uid " + foreign + ", and only root (uid 0) may own it";
    const std::string linkOfAnother =
        "another user could exchange it, {}/links/KvetAdmin: " + belongs;
    const Case cases[] = {
        {"root's link in a folder of root's", [](const auto&) {}, nullptr},
        {"the link's folder open to all",
         [](const auto& f) { ASSERT_EQ(::chmod((f / "links").c_str(), 0777), 0); },
         "another user could exchange it, {}/links: others may write to it without the sticky "
         "bit"},
        {"another user's link in a sticky folder",
         [](const auto& f) {
             ASSERT_EQ(::chmod((f / "links").c_str(), 01777), 0);
             ASSERT_EQ(::lchown((f / "links/KvetAdmin").c_str(), testing::kForeignUser, 0), 0);
         },
         linkOfAnother.c_str()},
        {"the folder it leads to open to all",
         [](const auto& f) { ASSERT_EQ(::chmod((f / "disk/app").c_str(), 0777), 0); },
         "another user could exchange it, {}/disk/app: others may write to it without the "
         "sticky bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        WriteInstalledTree(folder, "disk/app");
        const fs::path link = folder.MakeDir("links") / "KvetAdmin";
        fs::create_symlink("../disk/app", link);
        c.change(folder);
        testing::PipelineTestContext test;
        PipelineContext context;
        context.maintenance_install_path = link.string();
        LogCapture log;
        const std::optional<fs::path> copy =
            CopyLocalMaintenance(test.context, context).Do(link, folder / "tmp");
        if (c.logged == nullptr) {
            ASSERT_EQ(copy, folder / "tmp/KvetAdmin");
            EXPECT_FALSE(fs::is_symlink(folder / "tmp/KvetAdmin"));
            EXPECT_EQ(folder.Read("tmp/KvetAdmin/lib/deeper/file"), "data");
            const std::optional<ExecutablePaths> found =
                GetMaintenanceExe(test.context, context).Do(folder / "tmp");
            ASSERT_TRUE(found);
            EXPECT_EQ(found->run_path, folder / "tmp/KvetAdmin/maintenance");
            EXPECT_FALSE(log.Has("Leaving out"));
            continue;
        }
        EXPECT_FALSE(copy);
        EXPECT_FALSE(fs::exists(folder / "tmp/KvetAdmin"));
        std::string logged = c.logged;
        for (std::size_t at; (at = logged.find("{}")) != std::string::npos;) {
            logged.replace(at, 2, folder.path().string());
        }
        EXPECT_TRUE(log.Has("Not starting " + (link / "maintenance").string() + ": " + logged));
        EXPECT_TRUE(log.Has("Not copying " + link.string()));
    }
}

TEST(SelectMaintenanceTmpDirTest, MakesANewListedFolderEachTime) {
    ovra::test::TempFolder folder;
    testing::ScopedEnv tmp("TMPDIR", folder.str());
    testing::PipelineTestContext test;
    PipelineContext context;
    const std::regex model("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}");
    const std::optional<fs::path> first = SelectMaintenanceTmpDir(test.context, context).Do();
    const std::optional<fs::path> second = SelectMaintenanceTmpDir(test.context, context).Do();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const fs::path& dir : {*first, *second}) {
        EXPECT_EQ(dir.parent_path(), folder.path());
        EXPECT_TRUE(std::regex_match(dir.filename().string(), model)) << dir;
        EXPECT_TRUE(fs::is_directory(dir));
    }
    EXPECT_EQ(context.launch_cleanup.Paths(), (std::vector<fs::path>{*second, *first}));
    EXPECT_TRUE(context.launch_cleanup.Run(false));
    EXPECT_FALSE(fs::exists(*first) || fs::exists(*second));
}

unsigned CopyModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Under umask 000 the copy's folders were open to every user, who could then replace the
// program that the maintenance run (root's as well) starts; and every user could read the
// application's private files in the copy. The copy is its owner's alone, whatever the
// umask; its programs still run.
TEST(SelectMaintenanceTmpDirTest, OnlyTheOwnerReachesTheCopyWhateverTheUmask) {
    ovra::test::TempFolder folder;
    testing::ScopedEnv tmp("TMPDIR", (folder / "tmp").string());
    const fs::path app = folder.MakeDir("app/KvetAdmin");
    folder.Write("app/KvetAdmin/maintenance", "installer");
    folder.Write("app/KvetAdmin/private.conf", "token=abc");
    fs::permissions(app / "private.conf", fs::owner_read | fs::owner_write);
    folder.MakeDir("app/KvetAdmin/lib/plugins");
    for (const char* sub : {"lib", "lib/plugins"}) fs::permissions(app / sub, fs::perms(0775));
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
        fs::create_directories(folder / "tmp");
        testing::ScopedUmask umask(mask);
        testing::PipelineTestContext test;
        PipelineContext context;
        const std::optional<fs::path> dir = SelectMaintenanceTmpDir(test.context, context).Do();
        ASSERT_TRUE(dir);
        EXPECT_EQ(CopyModeOf(*dir), 0700u);
        // Whoever may open the mark may hold its lock, and so keep the copy for ever.
        EXPECT_EQ(CopyModeOf(*dir / kMaintenanceMarkName), 0600u);
        ASSERT_EQ(CopyAppDir(app, *dir), *dir / "KvetAdmin");
        for (const char* sub : {"KvetAdmin", "KvetAdmin/lib", "KvetAdmin/lib/plugins"}) {
            EXPECT_EQ(CopyModeOf(*dir / sub), 0755u) << sub;
        }
        for (const char* file : {"KvetAdmin/maintenance", "KvetAdmin/private.conf"}) {
            EXPECT_EQ(CopyModeOf(*dir / file), 0755u) << file;
        }
        EXPECT_TRUE(context.launch_cleanup.Run(false));
        fs::remove_all(folder / "tmp");
    }
}

TEST(SelectMaintenanceTmpDirTest, AFolderThatCannotBeMadeStaysListed) {
    // A temporary folder the run may write, whose path leaves no room for a name below it:
    // no one, root included, makes a folder there.
    ovra::test::TempFolder folder;
    fs::path deep = folder.path();
    while (deep.string().size() < PATH_MAX - 300) deep /= std::string(200, 'd');
    deep /= std::string(PATH_MAX - 10 - deep.string().size(), 'e');
    fs::create_directories(deep);
    testing::ScopedEnv tmp("TMPDIR", deep.string());
    testing::PipelineTestContext test;
    PipelineContext context;
    LogCapture log;
    EXPECT_EQ(SelectMaintenanceTmpDir(test.context, context).Do(), std::nullopt);
    EXPECT_TRUE(log.Has("Unable to create maintenance tmp dir"));
    ASSERT_EQ(context.launch_cleanup.Size(), 1u);
    EXPECT_EQ(context.launch_cleanup.Paths()[0].parent_path(), fs::canonical(deep));
    context.launch_cleanup.Disarm();
}

TEST(FindMaintenanceInstallPathTest, IsTheInstallPath) {
    testing::PipelineTestContext test;
    PipelineContext context;
    context.install_path = "/opt/Korvel Company Ltd/KvetAdmin";
    EXPECT_EQ(FindMaintenanceInstallPath(test.context, context).Do(), context.install_path);
}

TEST(GetMaintenanceExeTest, TakesOnlyAFileNamedMaintenance) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string expected;  // empty: none
    };
    const Case cases[] = {
        {"in a sub-folder",
         {"app/bin/maintenance", "app/maintenance.log"},
         {},
         "app/bin/maintenance"},
        {"similar names only", {"app/maintenance.log", "app/old-maintenance"}, {}, ""},
        {"a folder of that name", {"app/x"}, {"app/maintenance"}, ""},
        {"folder named like it",
         {"maintenance-copy/maintenance"},
         {},
         "maintenance-copy/maintenance"},
    };
    for (const Case& c : cases) {
        ovra::test::TempFolder folder;
        for (const std::string& file : c.files) folder.Write(file, "x");
        for (const std::string& dir : c.folders) folder.MakeDir(dir);
        testing::PipelineTestContext test;
        PipelineContext context;
        const std::optional<ExecutablePaths> found =
            GetMaintenanceExe(test.context, context).Do(folder.path());
        if (c.expected.empty()) {
            EXPECT_FALSE(found.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(found->run_path, folder / c.expected) << c.name;
        EXPECT_EQ(found->exe_path, found->run_path) << c.name;
    }
}

// The installer's own copy stands at the top of the application folder's copy: it is the
// program, however many folders with a program of that name list before it.
TEST(GetMaintenanceExeTest, TheCopysOwnProgramWinsOverAnyInItsFolders) {
    ovra::test::TempFolder folder;
    folder.Write("tmp/KvetAdmin/maintenance", "installer");
    for (int i = 0; i < 40; ++i) {
        folder.Write("tmp/KvetAdmin/data" + std::to_string(i) + "/maintenance", "another");
    }
    testing::PipelineTestContext test;
    PipelineContext context;
    context.maintenance_install_path = "/opt/Korvel Company Ltd/KvetAdmin";
    const std::optional<ExecutablePaths> found =
        GetMaintenanceExe(test.context, context).Do(folder / "tmp");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->run_path, folder / "tmp/KvetAdmin/maintenance");
}

// A program of another user's is never started: not in a folder of theirs, not at the
// copy's own name, not through a link of theirs.
TEST(GetMaintenanceExeTest, NeverTakesAProgramOfAnotherUser) {
    struct Case {
        const char* name;
        std::vector<std::string> given;  // made, then given to the other user
        std::string installPath;         // the context's; empty: none
    };
    const Case cases[] = {
        {"in their folder", {"tmp/app/userdata", "tmp/app/userdata/maintenance"}, ""},
        {"their file at the copy's name", {"tmp/app/maintenance"}, "/opt/app"},
        {"their file in the walk", {"tmp/app/maintenance"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        for (const std::string& path : c.given) {
            if (path.find("maintenance") == std::string::npos) {
                folder.MakeDir(path);
            } else {
                folder.Write(path, "the user's program");
            }
            ASSERT_TRUE(testing::GiveToOtherUser(folder / path));
        }
        testing::PipelineTestContext test;
        PipelineContext context;
        context.maintenance_install_path = c.installPath;
        EXPECT_EQ(GetMaintenanceExe(test.context, context).Do(folder / "tmp"), std::nullopt);
    }
}

}  // namespace
}  // namespace ovra::zenkard
