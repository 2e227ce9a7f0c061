/*
 * Checks both outcomes of the stage: a given install_path is copied to installed_path, and an
 * empty one gives false and a WARNING, with installed_path still unset.
 */
#include "libs/installer/implementation/stages/set_real_install_path.h"

#include <gtest/gtest.h>

#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

TEST(SetRealInstallPathTest, NeedsAnInstallPath) {
    {
        PipelineContext context;
        context.install_path = "/opt/KvetAdmin";
        EXPECT_TRUE(SetRealInstallPath(context).Do());
        EXPECT_EQ(context.installed_path, boost::filesystem::path("/opt/KvetAdmin"));
    }
    testing::LogCapture log;
    PipelineContext context;
    // Calls the function directly; the class used above only forwards to it.
    EXPECT_FALSE(set_real_install_path::SetForBrisel(context));
    EXPECT_EQ(context.installed_path, std::nullopt);
    EXPECT_TRUE(log.Has("SetRealInstallPath - no --install_path passed"));
}

}  // namespace
}  // namespace ovra::zenkard
