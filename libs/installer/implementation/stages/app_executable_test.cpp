#include "libs/installer/implementation/stages/app_executable.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "base/files/remove_tree.h"
#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/classic_path_locale.h"
#include "libs/installer/implementation/stages/foreign_files_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;

TEST(GetExecutableTest, FindsItUnderANonAsciiFolderWhateverTheLocale) {
    ovra::test::TempFolder folder;
    const std::string root = testing::kOddName;
    folder.Write(root + "/bin/KvetAdmin", "exe");
    testing::ClassicPathLocale classic;
    ASSERT_TRUE(classic.ConversionFails(folder / root));
    const auto found = get_app_exe::GetExecutableBrisel(folder / root, "KvetAdmin");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->run_path, folder / root / "bin/KvetAdmin");
}

TEST(GetExecutableTest, FindsARegularFileOfThatName) {
    ovra::test::TempFolder folder;
    folder.Write("tree/bin/KvetAdmin", "exe");
    folder.MakeDir("tree/KvetAdminDir/KvetAdmin");  // a folder of that name is never taken
    folder.Write("elsewhere/KvetAdmin", "outside");
    folder.Write("linked/placeholder", "");
    fs::create_symlink(folder / "elsewhere", folder / "linked/dirlink");
    folder.Write("target/Real", "exe");
    folder.MakeDir("withlink");
    fs::create_symlink(folder / "target/Real", folder / "withlink/App");
    struct Case {
        std::string root;
        std::string name;
        std::string expected;  // relative to the folder; empty: not found
    };
    const Case cases[] = {
        {"tree", "KvetAdmin", "tree/bin/KvetAdmin"},
        {"tree/bin/KvetAdmin", "KvetAdmin", "tree/bin/KvetAdmin"},  // the root itself
        {"tree", "kvetadmin", ""},                                  // exact names only
        {"linked", "KvetAdmin", ""},  // links to folders are not walked
        {"withlink", "App", "withlink/App"},
    };
    for (const Case& c : cases) {
        const auto found = get_app_exe::GetExecutableBrisel(folder / c.root, c.name);
        if (c.expected.empty()) {
            EXPECT_FALSE(found.has_value()) << c.root << " " << c.name;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.root << " " << c.name;
        EXPECT_EQ(found->run_path, folder / c.expected);
        EXPECT_EQ(found->exe_path, found->run_path);
    }
}

// Whatever the walk meets ends the search with its line, never with an exception.
TEST(GetExecutableTest, AFolderThatCannotBeListedHoldsNoExecutable) {
    ovra::test::TempFolder folder;
    folder.Write("deep/KvetAdmin.conf", "x");
    ASSERT_TRUE(testing::MakeTooDeepFolders(folder / "deep"));
    for (const char* root : {"missing", "deep"}) {
        SCOPED_TRACE(root);
        PipelineContext context;
        context.installed_path = folder / root;
        context.schema_file.executable_name = "KvetAdmin";
        LogCapture log;
        std::optional<ExecutablePaths> found = ExecutablePaths{"not set", "not set"};
        EXPECT_NO_THROW(found = GetAppExe(context).Do());
        EXPECT_EQ(found, std::nullopt);
        EXPECT_TRUE(log.Has("Unable to list"));
    }
    boost::system::error_code ignored;
    // Deeper than the folder's own removal reaches.
    ovra::filesystem::RemoveTree(folder / "deep", ignored);
}

// A folder the owner gave to another user inside the application folder holds that user's
// programs, and a link of theirs may lead anywhere: neither is the application, whatever
// lists first. The owner's executable is found beside them.
TEST(GetExecutableTest, NeverTakesAProgramOfAnotherUser) {
    struct Case {
        const char* name;
        bool ownExecutable;
    };
    for (const Case& c : {Case{"theirs alone", false}, Case{"beside the owner's", true}}) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        for (int i = 0; i < 20; ++i) {
            const std::string data = "app/data" + std::to_string(i);
            folder.Write(data + "/KvetAdmin", "the user's program");
            ASSERT_TRUE(testing::GiveToOtherUser(folder / data));
            ASSERT_TRUE(testing::GiveToOtherUser(folder / data / "KvetAdmin"));
        }
        // Their file in the owner's folder, and their link to it.
        folder.Write("app/bin/KvetAdmin", "the user's program");
        ASSERT_TRUE(testing::GiveToOtherUser(folder / "app/bin/KvetAdmin"));
        folder.MakeDir("app/lib");
        fs::create_symlink(folder / "app/data0/KvetAdmin", folder / "app/lib/KvetAdmin");
        ASSERT_TRUE(testing::GiveToOtherUser(folder / "app/lib/KvetAdmin"));
        if (c.ownExecutable) folder.Write("app/KvetAdmin", "the application");
        const auto found = get_app_exe::GetExecutableBrisel(folder / "app", "KvetAdmin");
        if (!c.ownExecutable) {
            EXPECT_EQ(found, std::nullopt);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->run_path, folder / "app/KvetAdmin");
    }
}

// Named by its own path, the program is judged as one found in a folder: by its folder.
TEST(GetExecutableTest, AProgramNamedByItsOwnPathIsStartedByTheSameRule) {
    ovra::test::TempFolder folder;
    folder.Write("theirs/KvetAdmin", "the user's program");
    ASSERT_TRUE(testing::GiveToOtherUser(folder / "theirs/KvetAdmin"));
    folder.Write("open/KvetAdmin", "the application");
    fs::permissions(folder / "open", fs::perms::all_all);
    folder.Write("own/KvetAdmin", "the application");
    for (const char* root : {"theirs", "open"}) {
        SCOPED_TRACE(root);
        LogCapture log;
        const auto found =
            get_app_exe::GetExecutableBrisel(folder / root / "KvetAdmin", "KvetAdmin");
        EXPECT_EQ(found, std::nullopt);
        EXPECT_TRUE(log.Has("may not be started"));
    }
    const auto found = get_app_exe::GetExecutableBrisel(folder / "own/KvetAdmin", "KvetAdmin");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->run_path, folder / "own/KvetAdmin");
}

}  // namespace
}  // namespace ovra::zenkard
