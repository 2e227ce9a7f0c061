/*
 * Checks which program GetCurrentExecutable names by running Do under three states of the APPIMAGE
 * variable: set, empty and unset. Empty and unset must give the same answer, the target of
 * /proc/self/exe, which is the test program itself.
 */
#include "libs/installer/implementation/stages/current_executable.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "installer/app/test_programs.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

TEST(GetCurrentExecutableTest, PrefersTheAppImage) {
    const boost::filesystem::path self = boost::filesystem::read_symlink("/proc/self/exe");
    struct Case {
        std::optional<std::string> appImage;
        boost::filesystem::path expected;
    };
    const Case cases[] = {
        {"/tmp/KvetAdminInstaller.AppImage", "/tmp/KvetAdminInstaller.AppImage"},
        {"", self},
        {std::nullopt, self},
    };
    for (const Case& c : cases) {
        // Set before the contexts are made and Do runs, so whichever of them reads the variable
        // sees this case's value.
        testing::ScopedEnv appImage("APPIMAGE", c.appImage);
        testing::PipelineTestContext test;
        PipelineContext context;
        const std::optional<ExecutablePaths> found =
            GetCurrentExecutable(test.context, context).Do();
        ASSERT_TRUE(found.has_value()) << c.appImage.value_or("unset");
        EXPECT_EQ(found->run_path, c.expected);
        EXPECT_EQ(found->exe_path, c.expected);
    }
}

}  // namespace
}  // namespace ovra::zenkard
