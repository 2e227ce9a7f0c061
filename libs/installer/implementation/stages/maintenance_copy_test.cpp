#include "libs/installer/implementation/stages/maintenance_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <functional>
#include <regex>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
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

TEST(CopyAppDirTest, AMissingSourceIsAnError) {
    ovra::test::TempFolder folder;
    EXPECT_THROW(CopyAppDir(folder / "missing", folder / "tmp"), fs::filesystem_error);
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
    // No one, root included, makes folders in /proc.
    testing::ScopedEnv tmp("TMPDIR", std::string("/proc/self"));
    testing::PipelineTestContext test;
    PipelineContext context;
    LogCapture log;
    EXPECT_EQ(SelectMaintenanceTmpDir(test.context, context).Do(), std::nullopt);
    EXPECT_TRUE(log.Has("Unable to create maintenance tmp dir"));
    ASSERT_EQ(context.launch_cleanup.Size(), 1u);
    EXPECT_EQ(context.launch_cleanup.Paths()[0].parent_path(), fs::canonical("/proc/self"));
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

}  // namespace
}  // namespace ovra::zenkard
