// Where the stages make their temporary folders: never in a folder another user can change.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "libs/installer/implementation/stages/deployer_selection.h"
#include "libs/installer/implementation/stages/maintenance_copy.h"
#include "libs/installer/implementation/stages/package_download.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// A user no test runs as.
constexpr uid_t kStrangerUid = 4251;

// The folder each stage that makes temporary folders puts its folder in.
std::vector<fs::path> TempParentsOfTheStages() {
    testing::PipelineTestContext test;
    PipelineContext shared;
    std::vector<fs::path> parents;
    const std::optional<fs::path> download = SelectDownloadDsts(test.context, shared).Do("p.rpm");
    parents.push_back(download ? download->parent_path().parent_path() : fs::path());
    const std::optional<fs::path> copy = SelectMaintenanceTmpDir(test.context, shared).Do();
    parents.push_back(copy ? copy->parent_path() : fs::path());
    const std::optional<fs::path> install = GetTmpInstallDir(shared).Do();
    parents.push_back(install ? install->parent_path() : fs::path());
    return parents;
}

// Another user could rename the run's fresh folder away and put one of their own, holding
// their program, at its name: the run takes /tmp instead and says which folder it refused.
TEST(TempFoldersOfTheStagesTest, AFolderAnotherUserControlsIsNeverUsed) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving folders away needs root";
    struct Case {
        const char* name;
        std::function<fs::path(const ovra::test::TempFolder&)> make;  // the TMPDIR
        bool used;
    };
    const auto owned = [](const fs::path& dir, uid_t owner, fs::perms mode,
                          std::optional<gid_t> group = std::nullopt) {
        fs::create_directories(dir);
        fs::permissions(dir, mode);
        EXPECT_EQ(::chown(dir.c_str(), owner, group.value_or(owner)), 0);
        return dir;
    };
    // A group that holds other users (that of "nobody", which other system accounts share).
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const gid_t sharedGroup = nobody->pw_gid;
    const Case cases[] = {
        {"another user's folder",
         [&](const auto& f) { return owned(f / "theirs", kStrangerUid, fs::perms(01777)); }, false},
        {"a folder all may write without the sticky bit",
         [&](const auto& f) { return owned(f / "open", 0, fs::perms(0777)); }, false},
        {"root's shared folder inside another user's folder",
         [&](const auto& f) {
             owned(f / "theirs", kStrangerUid, fs::perms(0755));
             return owned(f / "theirs/tmp", 0, fs::perms(01777));
         },
         false},
        {"root's shared folder with the sticky bit",
         [&](const auto& f) { return owned(f / "shared", 0, fs::perms(01777)); }, true},
        // A user's own folder made under umask 002: only its owner is in its group.
        {"a folder its owner's own group may write",
         [&](const auto& f) { return owned(f / "own", 0, fs::perms(0775), 0); }, true},
        {"a folder a group of other users may write",
         [&](const auto& f) { return owned(f / "group", 0, fs::perms(0775), sharedGroup); }, false},
        {"the same with the sticky bit",
         [&](const auto& f) { return owned(f / "group", 0, fs::perms(01775), sharedGroup); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const fs::path tmp = c.make(folder);
        testing::ScopedEnv variable("TMPDIR", tmp.string());
        testing::LogCapture log;
        for (const fs::path& parent : TempParentsOfTheStages()) {
            EXPECT_EQ(parent, c.used ? tmp : fs::path("/tmp"));
        }
        // Decided once for the run: one folder, one WARNING.
        EXPECT_EQ(log.LinesWith("WARNING").size(), c.used ? 0u : 1u);
        EXPECT_EQ(log.Has("The temporary folder " + tmp.string() + " is not used"), !c.used);
    }
}

}  // namespace
}  // namespace ovra::zenkard
