// The walks of an application folder (the launcher's and the update's search for the
// executable, the self-update's copy and its search for the maintenance program) beside a
// running application and other users: files that come and go leave them whole, and a
// program another user could exchange before it is started is never taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/foreign_files_test_support.h"
#include "libs/installer/implementation/stages/maintenance_copy.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// How many short-lived files and folders the churn keeps making and removing.
constexpr int kChurnNames = 64;
// How often each walk runs beside the churn.
constexpr int kWalksBesideChurn = 30;

// Files and folders in `folder` that live a moment each, made by a thread of their own as
// `user` (its file-system identity alone), as a running application keeps its journals,
// until the churn goes.
class Churn {
public:
    Churn(const fs::path& folder, uid_t user)
        : thread_([this, folder, user] { Run(folder, user); }) {}
    ~Churn() {
        stop_ = true;
        thread_.join();
    }
    Churn(const Churn&) = delete;
    Churn& operator=(const Churn&) = delete;

private:
    void Run(const fs::path& folder, uid_t user) {
        ::setfsgid(user);
        ::setfsuid(user);
        while (!stop_) {
            for (int i = 0; i < kChurnNames; ++i) {
                const std::string name = (folder / ("j" + std::to_string(i))).string();
                const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
                const std::string dir = (folder / ("d" + std::to_string(i))).string();
                ::mkdir(dir.c_str(), 0755);
                const int inner =
                    ::open((dir + "/f").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (inner >= 0) ::close(inner);
            }
            for (int i = 0; i < kChurnNames; ++i) {
                const std::string dir = (folder / ("d" + std::to_string(i))).string();
                ::unlink((dir + "/f").c_str());
                ::rmdir(dir.c_str());
                ::unlink((folder / ("j" + std::to_string(i))).c_str());
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(OwnedTreeWalksTest, FilesComingAndGoingLeaveEveryWalkWhole) {
    struct Place {
        const char* name;
        mode_t mode;
        bool foreign;  // another user's files, else the owner's
    };
    const Place places[] = {
        {"the application's own journals", 0755, false},
        {"another user's files in a folder all may write", 01777, true},
    };
    struct Walk {
        const char* name;
        // True when the walk of `folder` / "app" gave what it should; `copies` is free to use.
        std::function<bool(const ovra::test::TempFolder& folder, const fs::path& copies, int n)>
            run;
    };
    const Walk walks[] = {
        {"the launcher's and the update's executable",
         [](const auto& folder, const fs::path&, int) {
             const auto found = get_app_exe::GetExecutableBrisel(folder / "app", "KvetAdmin");
             return found && found->run_path == folder / "app/bin/KvetAdmin";
         }},
        {"the self-update's copy",
         [](const auto& folder, const fs::path& copies, int n) {
             const fs::path dst = copies / std::to_string(n);
             const std::optional<fs::path> root = CopyAppDir(folder / "app", dst);
             return root == dst / "app" && fs::is_regular_file(dst / "app/bin/KvetAdmin") &&
                    fs::is_regular_file(dst / "app/maintenance");
         }},
        {"the self-update's maintenance program",
         [](const auto& folder, const fs::path&, int) {
             testing::PipelineTestContext test;
             PipelineContext context;
             const auto found = GetMaintenanceExe(test.context, context).Do(folder.path());
             return found && found->run_path == folder / "app/maintenance";
         }},
    };
    for (const Place& place : places) {
        if (place.foreign && !ovra::test::RunningAsRoot()) continue;
        for (const Walk& walk : walks) {
            SCOPED_TRACE(std::string(place.name) + ", " + walk.name);
            ovra::test::TempFolder folder;
            ovra::test::TempFolder copies;
            folder.Write("app/bin/KvetAdmin", "the application");
            folder.Write("app/maintenance", "the installer");
            const fs::path data = folder.MakeDir("app/data");
            // Every user reaches the application's folders.
            for (const fs::path& path : {folder.path(), folder / "app"}) {
                ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
            }
            ASSERT_EQ(::chmod(data.c_str(), place.mode), 0);
            int failed = 0;
            {
                const Churn churn(data, place.foreign ? testing::kForeignUser : ::geteuid());
                for (int n = 0; n < kWalksBesideChurn; ++n) {
                    if (!walk.run(folder, copies.path(), n)) ++failed;
                }
            }
            EXPECT_EQ(failed, 0);
        }
    }
}

// The gid of a group that holds users other than root: that of "nobody", which other
// system accounts share; empty when the system has no such account.
std::optional<gid_t> SharedGroup() {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_gid == 0) return std::nullopt;
    return nobody->pw_gid;
}

// The application's program at app/bin/<name>, owned by root (the tests run as root), in
// folders whose modes and groups say who else may write there: such a program is started
// only when no other user could exchange it (or a folder on its way) after the check.
TEST(OwnedTreeWalksTest, StartsOnlyWhatNoOtherUserCanExchange) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "giving folders to groups needs root";
    const std::optional<gid_t> shared = SharedGroup();
    if (!shared) GTEST_SKIP() << "no group of other users";
    constexpr gid_t kOwnGroup = 0;            // root's own, as a user's private group
    constexpr gid_t kNoAccountsGroup = 4251;  // no account's own group
    struct Change {
        const char* path;  // below the test's folder
        mode_t mode;
        gid_t group;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        bool linked;          // app/bin/<name> is a link to app/lib/real-<name>
        const char* refused;  // what the ERROR names; nullptr: started
    };
    const Case cases[] = {
        {"the application folder open to all", {{"app", 0777, kOwnGroup}}, false, "app"},
        {"the application folder open to all, sticky", {{"app", 01777, kOwnGroup}}, false, nullptr},
        {"a folder on the way open to all", {{"app/bin", 0777, kOwnGroup}}, false, "app/bin"},
        {"a folder on the way open to all, sticky",
         {{"app/bin", 01777, kOwnGroup}},
         false,
         nullptr},
        {"a folder on the way that a group of other users may write",
         {{"app/bin", 0775, *shared}},
         false,
         "app/bin"},
        {"the same with the sticky bit", {{"app/bin", 01775, *shared}}, false, nullptr},
        {"a group no account has may write the application folder",
         {{"app", 0775, kNoAccountsGroup}},
         false,
         "app"},
        {"the owner's own group may write every folder (umask 002)",
         {{"app", 0775, kOwnGroup}, {"app/bin", 0775, kOwnGroup}, {"app/lib", 0775, kOwnGroup}},
         true,
         nullptr},
        {"a group of other users may write the program",
         {{"app/bin/P", 0775, *shared}},
         false,
         "app/bin/P"},
        {"all may write the program", {{"app/bin/P", 0777, kOwnGroup}}, false, "app/bin/P"},
        {"a link leads through a folder open to all",
         {{"app/lib", 0777, kOwnGroup}},
         true,
         "app/lib"},
    };
    struct Finder {
        const char* program;
        std::function<std::optional<ExecutablePaths>(const fs::path& folder)> find;
    };
    const Finder finders[] = {
        {"KvetAdmin",
         [](const fs::path& folder) {
             return get_app_exe::GetExecutableBrisel(folder / "app", "KvetAdmin");
         }},
        // The copy's own program, in a copy whose folder (as the installed one) is "bin".
        {"maintenance",
         [](const fs::path& folder) {
             testing::PipelineTestContext test;
             PipelineContext context;
             context.maintenance_install_path = "/opt/Korvel Company Ltd/bin";
             return GetMaintenanceExe(test.context, context).Do(folder / "app");
         }},
    };
    for (const Finder& finder : finders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(finder.program) + ": " + c.name);
            ovra::test::TempFolder folder;
            const std::string program = std::string("app/bin/") + finder.program;
            folder.MakeDir("app/bin");
            if (c.linked) {
                const std::string real = std::string("real-") + finder.program;
                folder.Write("app/lib/" + real, "the application");
                fs::create_symlink(fs::path("../lib") / real, folder / program);
            } else {
                folder.Write(program, "the application");
                folder.MakeDir("app/lib");
            }
            for (const Change& change : c.changes) {
                std::string path = change.path;
                if (path == "app/bin/P") path = program;
                ASSERT_EQ(::chown((folder / path).c_str(), 0, change.group), 0) << path;
                ASSERT_EQ(::chmod((folder / path).c_str(), change.mode), 0) << path;
            }
            testing::LogCapture log;
            const std::optional<ExecutablePaths> found = finder.find(folder.path());
            if (c.refused == nullptr) {
                ASSERT_TRUE(found);
                EXPECT_EQ(found->run_path, folder / program);
                EXPECT_FALSE(log.Has("Not starting"));
                continue;
            }
            EXPECT_EQ(found, std::nullopt);
            std::string refused = c.refused;
            if (refused == "app/bin/P") refused = program;
            const auto lines = log.LinesWith("Not starting");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("ERROR"), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find((folder / refused).string() + ": "), std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find("may write to it"), std::string::npos) << lines[0];
        }
    }
}

}  // namespace
}  // namespace ovra::zenkard
