#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "base/files/test_temp_folder.h"
#include "base/process/process.h"
#include "installer/app/test_programs.h"
#include "libs/installer/implementation/stages/maintenance_copy.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// A later self-update removes the temporary copies of earlier runs that have ended, and
// nothing else: not a copy whose making run still lives (it holds the mark), not one a
// program still runs from, not a folder without the mark, not a link.
TEST(MaintenanceTmpMarkTest, ALaterRunRemovesOnlyTheCopiesOfEndedRuns) {
    ovra::test::TempFolder tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.str());
    const auto copy = [&tmp](const std::string& name, bool marked) {
        const fs::path dir = tmp.MakeDir(name + "/app");
        tmp.Write(name + "/app/KvetAdmin", "app");
        if (marked) tmp.Write(name + "/" + kMaintenanceMarkName, "");
        return dir.parent_path();
    };
    const fs::path ended = copy("0a1b-2c3d-4e5f-6789", true);
    const fs::path held = copy("0a1b-2c3d-4e5f-0002", true);
    const fs::path running = copy("0a1b-2c3d-4e5f-0003", true);
    const fs::path unmarked = copy("0a1b-2c3d-4e5f-0004", false);
    const fs::path otherName = copy("not-a-maintenance-copy", true);
    const fs::path linked = copy("elsewhere", true);
    fs::create_directory_symlink(linked, tmp / "0a1b-2c3d-4e5f-0005");

    const int holder = ::open((held / kMaintenanceMarkName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    const fs::path program = running / "app" / "maintenance";
    fs::copy_file("/bin/sleep", program);
    ovra::Process child = ovra::Process::Run(program.wstring(), {L"600"}, 0, L"", false);

    testing::PipelineTestContext test;
    PipelineContext context;
    const std::optional<fs::path> made = SelectMaintenanceTmpDir(test.context, context).Do();
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::exists(*made / kMaintenanceMarkName));
    EXPECT_FALSE(fs::exists(ended));
    for (const fs::path& kept : {held, running, unmarked, otherName, linked}) {
        EXPECT_TRUE(fs::exists(kept / "app" / "KvetAdmin")) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(tmp / "0a1b-2c3d-4e5f-0005"));

    // Once their runs have ended they go too; the one this run made and holds stays.
    child.Kill();
    child.Wait(boost::posix_time::pos_infin);
    ::close(holder);
    EXPECT_EQ(RemoveEndedMaintenanceCopies(tmp.path()), 2);
    EXPECT_FALSE(fs::exists(held) || fs::exists(running));
    EXPECT_TRUE(fs::exists(*made));
    context.launch_cleanup.Run(false);
}

// The kernel names a running program by the folder's real path; a temporary folder reached
// through a link has another. A copy that a program runs from stays either way.
TEST(MaintenanceTmpMarkTest, ACopyAProgramRunsFromStaysHoweverTheFolderIsReached) {
    struct Case {
        const char* name;
        const char* started;  // the folder the program is started through
        const char* cleaned;  // the folder the later run cleans
    };
    const Case cases[] = {
        {"cleaned through a link", "real", "link"},
        {"started through a link", "link", "real"},
    };
    for (const Case& c : cases) {
        ovra::test::TempFolder root;
        const fs::path real = root.MakeDir("real");
        fs::create_directory_symlink(real, root / "link");
        const std::string name = "0a1b-2c3d-4e5f-0006";
        root.MakeDir("real/" + name + "/app");
        root.Write("real/" + name + "/" + kMaintenanceMarkName, "");
        fs::copy_file("/bin/sleep", real / name / "app" / "maintenance");
        const fs::path program = root / c.started / name / "app" / "maintenance";
        ovra::Process child = ovra::Process::Run(program.wstring(), {L"600"}, 0, L"", false);

        EXPECT_EQ(RemoveEndedMaintenanceCopies(root / c.cleaned), 0) << c.name;
        EXPECT_TRUE(fs::exists(real / name / "app" / "maintenance")) << c.name;

        child.Kill();
        child.Wait(boost::posix_time::pos_infin);
        EXPECT_EQ(RemoveEndedMaintenanceCopies(root / c.cleaned), 1) << c.name;
        EXPECT_FALSE(fs::exists(real / name)) << c.name;
    }
}

// `program` started as `uid` (its groups dropped); ends with the object.
class ProgramRunAs {
public:
    ProgramRunAs(const fs::path& program, uid_t uid) : program_(program) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0) {
                ::execl(program.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
    }
    ~ProgramRunAs() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ProgramRunAs(const ProgramRunAs&) = delete;
    ProgramRunAs& operator=(const ProgramRunAs&) = delete;

    // Whether the program runs (its start is awaited, a machine busy to its last core
    // included).
    bool Started() const {
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 12000; ++i) {
            boost::system::error_code error;
            if (fs::read_symlink(exe, error) == program_) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    fs::path program_;
    pid_t pid_ = -1;
};

// A program started from a user's folder that the user then removed, with the program, leaving
// at the folder's name a link into another run's ended copy: the copy is not kept for it,
// whether the program runs as that user or as the copy's own.
TEST(MaintenanceTmpMarkTest, AProgramLeftBehindALinkKeepsNoCopy) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "running as another user needs root";
    struct Case {
        const char* name;
        uid_t runs;
    };
    constexpr uid_t kUser = 4252;
    const Case cases[] = {{"another user's program", kUser}, {"the copy's user's program", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder root;
        fs::permissions(root.path(), fs::perms(0755));
        const fs::path tmp = root.MakeDir("tmp");
        const std::string name = "0a1b-2c3d-4e5f-0007";
        root.MakeDir("tmp/" + name + "/app");
        root.Write("tmp/" + name + "/" + kMaintenanceMarkName, "");
        const fs::path theirs = root.MakeDir("theirs/bin");
        for (const fs::path& dir : {theirs.parent_path(), theirs}) {
            ASSERT_EQ(::chown(dir.c_str(), kUser, kUser), 0);
        }
        fs::copy_file("/bin/sleep", theirs / "prog");
        ASSERT_EQ(::chmod((theirs / "prog").c_str(), 0755), 0);
        const ProgramRunAs program(theirs / "prog", c.runs);
        ASSERT_TRUE(program.Started());
        fs::remove_all(theirs);
        fs::create_directory_symlink(tmp / name, theirs);

        EXPECT_EQ(RemoveEndedMaintenanceCopies(tmp), 1);
        EXPECT_FALSE(fs::exists(tmp / name));
    }
}

}  // namespace
}  // namespace ovra::zenkard
