#include "installer/trust/run_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <functional>
#include <string>

#include "installer/app/test_files.h"
#include "installer/trust/run_mark.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::TempFolder;

// A folder `name` in `folder` with a file in it, marked by this process when `held`, else
// holding a mark no process holds (one a killed run left).
fs::path MakeMarkedFolder(const TempFolder& folder, const std::string& name, bool held) {
    const fs::path dir = folder.Path() / name;
    fs::create_directories(dir);
    std::ofstream((dir / "file").string()) << "data";
    if (held) {
        const ovra::filesystem::UniqueFd fd(
            ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(fd && MarkRunFolderAt(fd.Get()));
    } else {
        std::ofstream((dir / kRunMarkName).string());
        fs::permissions(dir / kRunMarkName, fs::owner_read | fs::owner_write);
    }
    return dir;
}

// Only a folder of this run's, reached by its own name, is taken up.
TEST(RunFolderTest, TakesOnlyAFolderThisRunHoldsTheMarkOf) {
    struct Case {
        const char* name;
        std::function<fs::path(const TempFolder&)> make;
        bool taken;
    };
    const Case cases[] = {
        {"marked by this run", [](const TempFolder& f) { return MakeMarkedFolder(f, "a", true); },
         true},
        {"left by an ended run",
         [](const TempFolder& f) { return MakeMarkedFolder(f, "a", false); }, false},
        {"without a mark",
         [](const TempFolder& f) {
             fs::create_directories(f.Path() / "a");
             return f.Path() / "a";
         },
         false},
        {"a link to this run's folder",
         [](const TempFolder& f) {
             fs::create_directory_symlink(MakeMarkedFolder(f, "a", true), f.Path() / "link");
             return f.Path() / "link";
         },
         false},
        {"a missing folder", [](const TempFolder& f) { return f.Path() / "missing"; }, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path dir = c.make(folder);
        EXPECT_EQ(RunFolder::Take(dir) != nullptr, c.taken) << c.name;
        // Nothing that is not the run's is ever released.
        EXPECT_TRUE(ReleaseRunFolder(dir)) << c.name;
        if (c.name == std::string("left by an ended run")) {
            EXPECT_TRUE(fs::exists(dir / kRunMarkName));
        }
    }
}

// Removed while its name leads to it; released, it stays without the mark and is no
// longer taken up.
TEST(RunFolderTest, RemovesOrReleasesTheFolderItTook) {
    TempFolder folder;
    const fs::path removed = MakeMarkedFolder(folder, "removed", true);
    const std::shared_ptr<RunFolder> taken = RunFolder::Take(removed);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->Remove());
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed)));

    // Renamed away and replaced: what stands at the name now is not the run's.
    const fs::path moved = MakeMarkedFolder(folder, "moved", true);
    const std::shared_ptr<RunFolder> movedAway = RunFolder::Take(moved);
    ASSERT_TRUE(movedAway);
    fs::rename(moved, folder.Path() / "elsewhere");
    fs::create_directories(moved);
    std::ofstream((moved / "theirs").string()) << "theirs";
    EXPECT_TRUE(movedAway->Remove());
    EXPECT_TRUE(fs::exists(moved / "theirs"));
    EXPECT_TRUE(fs::exists(folder.Path() / "elsewhere" / "file"));

    const fs::path released = MakeMarkedFolder(folder, "released", true);
    EXPECT_TRUE(ReleaseRunFolder(released));
    EXPECT_FALSE(fs::exists(fs::symlink_status(released / kRunMarkName)));
    EXPECT_TRUE(fs::exists(released / "file"));
    EXPECT_FALSE(RunFolder::Take(released));
}

}  // namespace
}  // namespace ovra::zenkard
