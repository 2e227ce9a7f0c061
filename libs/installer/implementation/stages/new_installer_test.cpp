#include "libs/installer/implementation/stages/new_installer.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

TEST(PrepareNewInstallerTest, MakesTheDownloadedInstallerTheProgramToStart) {
    ovra::test::TempFolder folder;
    const fs::path downloads = folder.MakeDir("download-1");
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

}  // namespace
}  // namespace ovra::zenkard
