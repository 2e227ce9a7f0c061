#include "installer/controllers/installed_executable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;

// A tree "app" with the executable in a sub-folder, a sibling "app2" whose name starts like
// it, and a program outside both.
class InstalledExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "app" / "bin");
        fs::create_directories(folder / "app2");
        fs::create_directories(folder / "elsewhere");
        for (const char* file : {"app/bin/inside", "app2/sibling", "elsewhere/program"}) {
            folder.Write(file, "#!/bin/sh\n");
            ::chmod((folder / file).c_str(), 0755);
        }
    }

    // What the launcher would start from the tree `tree` for the executable `name`.
    std::optional<ExecutablePaths> Find(const std::string& tree, const std::string& name) {
        state.installed_path = folder / tree;
        state.schema_file.executable_name = name;
        return FindExecutableInTree(GetAppExe(state), state.installed_path);
    }

    ovra::test::TempFolder folder;
    PipelineContext state;
};

TEST_F(InstalledExecutableTest, StartsOnlyWhatLiesInsideTheTree) {
    struct Case {
        const char* link;    // a link made inside the tree, named "KvetAdmin"
        const char* target;  // what it points to, relative to the temporary folder
        bool found;
    };
    const Case cases[] = {
        {"app/KvetAdmin", "app/bin/inside", true},
        {"app/KvetAdmin", "elsewhere/program", false},
        {"app/KvetAdmin", "app2/sibling", false},
        {"app/bin/KvetAdmin", "app/bin/../../elsewhere/program", false},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "app/KvetAdmin");
        fs::remove(folder / "app/bin/KvetAdmin");
        fs::create_symlink(folder / c.target, folder / c.link);
        LogCapture log;
        const std::optional<ExecutablePaths> exe = Find("app", "KvetAdmin");
        EXPECT_EQ(exe.has_value(), c.found) << c.target;
        EXPECT_EQ(log.Has("lies outside"), !c.found) << c.target;
    }
}

TEST_F(InstalledExecutableTest, ATreeThatCannotBeReadHoldsNothing) {
    const char* trees[] = {"gone", "elsewhere/program/.."};
    for (const char* tree : trees) {
        LogCapture log;
        EXPECT_FALSE(Find(tree, "program")) << tree;
    }
    state.installed_path.reset();
    EXPECT_FALSE(FindExecutableInTree(GetAppExe(state), state.installed_path));
    // The tree itself may be reached through a link.
    fs::create_symlink(folder / "app", folder / "linked");
    EXPECT_TRUE(Find("linked", "inside"));
}

TEST(LiesInsideTest, ComparesWholeFolderNames) {
    ovra::test::TempFolder folder;
    fs::create_directories(folder / "a" / "b");
    fs::create_directories(folder / "ab");
    folder.Write("a/b/f", "");
    folder.Write("ab/f", "");
    struct Case {
        const char* file;
        const char* tree;
        bool inside;
    };
    const Case cases[] = {
        {"a/b/f", "a", true}, {"a/b/f", "a/b", true}, {"ab/f", "a", false},
        {"a", "a", false},    {"a/b/f", "ab", false}, {"a/missing", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiesInside(folder / c.file, folder / c.tree), c.inside)
            << c.file << " in " << c.tree;
    }
}

}  // namespace
}  // namespace ovra::zenkard
