#include "libs/installer/implementation/stages/new_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

TEST(PrepareNewInstallerTest, MakesTheDownloadedInstallerTheProgramToStart) {
    ovra::test::TempFolder folder;
    const fs::path downloads = folder.MakeDir("download-1");
    ASSERT_TRUE(MarkMaintenanceTmpDir(downloads));
    const fs::path installer = folder.Write("download-1/KvetAdminInstaller", "#!/bin/sh\n");
    fs::permissions(installer, fs::owner_read | fs::owner_write);
    const fs::path other = folder.Write("other/file", "x");
    testing::PipelineTestContext test;
    PipelineContext context;
    context.installed_path = installer;
    context.install_cleanup.Add(other);
    context.install_cleanup.Add(downloads);
    context.install_cleanup.Add(installer);

    ASSERT_TRUE(PrepareNewInstaller(test.context, context).Do());
    ASSERT_TRUE(context.executable_paths.has_value());
    EXPECT_EQ(context.executable_paths->run_path, installer);
    EXPECT_EQ(context.executable_paths->exe_path, installer);
    EXPECT_EQ(fs::status(installer).permissions() & fs::perms_mask, fs::perms(0755));

    // Ending the run never removes the installer it started, nor the folder that holds it.
    EXPECT_TRUE(context.install_cleanup.Run(false));
    EXPECT_TRUE(fs::exists(installer));
    EXPECT_FALSE(fs::exists(other));
    const std::vector<fs::path> launch = context.launch_cleanup.Paths();
    EXPECT_NE(std::find(launch.begin(), launch.end(), installer), launch.end());
    EXPECT_NE(std::find(launch.begin(), launch.end(), downloads), launch.end());
    context.launch_cleanup.Disarm();
    EXPECT_TRUE(fs::exists(installer));
}

TEST(PrepareNewInstallerTest, AFileOutsideTheListsIsListedForTheLaunch) {
    ovra::test::TempFolder folder;
    const fs::path installer = folder.Write("KvetAdminInstaller", "x");
    testing::PipelineTestContext test;
    PipelineContext context;
    context.installed_path = installer;
    context.install_cleanup.Add(folder / "KvetAdminInstaller-sibling");
    ASSERT_TRUE(PrepareNewInstaller(test.context, context).Do());
    EXPECT_EQ(context.install_cleanup.Size(), 1u);
    EXPECT_EQ(context.launch_cleanup.Paths(), std::vector<fs::path>{installer});
    context.install_cleanup.Disarm();
    context.launch_cleanup.Disarm();
}

TEST(PrepareNewInstallerTest, FailsWhenThePermissionsCannotBeSet) {
    ovra::test::TempFolder folder;
    testing::PipelineTestContext test;
    PipelineContext context;
    context.installed_path = folder / "missing";
    testing::LogCapture log;
    EXPECT_FALSE(PrepareNewInstaller(test.context, context).Do());
    EXPECT_TRUE(log.Has("Set permissions error"));
    context.launch_cleanup.Disarm();
}

// The downloaded installer is started only from the folder this run made for it, and only
// where no other user could exchange it; its mode never goes where a link leads.
TEST(PrepareNewInstallerTest, RefusesAnInstallerAnotherUserCouldHaveExchanged) {
    struct Case {
        const char* name;
        bool marked;        // the download folder holds this run's mark
        mode_t folderMode;  // the download folder's
        bool link;          // the installer is a link to a file outside
        const char* logged;
    };
    const Case cases[] = {
        {"a folder put in place of the run's", false, 0700, false,
         "is no longer the folder this run saved it in"},
        {"the run's folder, others may write to it", true, 0777, false,
         "another user could exchange it"},
        {"a link in the run's folder", true, 0700, true, "Set permissions error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const fs::path downloads = folder.MakeDir("download-1");
        if (c.marked) {
            ASSERT_TRUE(MarkMaintenanceTmpDir(downloads));
        }
        const fs::path elsewhere = folder.Write("elsewhere/program", "#!/bin/sh\n");
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
        const fs::path installer = downloads / "KvetAdminInstaller";
        if (c.link) {
            fs::create_symlink(elsewhere, installer);
        } else {
            folder.Write("download-1/KvetAdminInstaller", "#!/bin/sh\n");
        }
        ASSERT_EQ(::chmod(downloads.c_str(), c.folderMode), 0);
        testing::PipelineTestContext test;
        PipelineContext context;
        context.installed_path = installer;
        context.install_cleanup.Add(downloads);
        testing::LogCapture log;
        EXPECT_FALSE(PrepareNewInstaller(test.context, context).Do());
        EXPECT_TRUE(log.Has(c.logged));
        EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms_mask, fs::perms(0600));
        // A folder that is not the run's is never the run's to remove.
        EXPECT_TRUE(context.launch_cleanup.Run(false));
        EXPECT_EQ(fs::exists(downloads), !c.marked);
    }
}

}  // namespace
}  // namespace ovra::zenkard
