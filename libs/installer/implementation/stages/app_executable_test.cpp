#include "libs/installer/implementation/stages/app_executable.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "base/files/test_temp_folder.h"
#include "libs/installer/implementation/stages/classic_path_locale.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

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

TEST(GetExecutableTest, MissingFolderIsAnError) {
    ovra::test::TempFolder folder;
    PipelineContext context;
    context.installed_path = folder / "missing";
    context.schema_file.executable_name = "KvetAdmin";
    EXPECT_THROW(GetAppExe(context).Do(), fs::filesystem_error);
}

}  // namespace
}  // namespace ovra::zenkard
