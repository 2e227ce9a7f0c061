#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <string>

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

}  // namespace
}  // namespace ovra::zenkard
