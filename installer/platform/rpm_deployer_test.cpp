#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "installer/app/log_capture.h"
#include "installer/platform/deployers.h"
#include "installer/platform/rpm_commands.h"
#include "installer/platform/rpm_test_support.h"

namespace ovra::zenkard::deployers {
namespace {

namespace fs = boost::filesystem;
using testing::CommandOutput;
using testing::kAppId;
using testing::LogCapture;
using testing::TempFolder;
using testing::TestPackages;

class RpmDeployerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_PRIVATE_RPM();
        for (const char* name : {"ovra-test-app", "ovra-test-other"}) {
            if (RpmQuery(name, true).GetInstallLocation()) {
                RpmRemove(name, true, RpmRemove::Scripts::Skip).Run();
            }
        }
    }
};

TEST_F(RpmDeployerTest, InstallsRemovesAndUpdates) {
    TempFolder target;
    const fs::path install = target.Path() / "app";
    {
        LogCapture log;
        auto deployer = CreateRpmDeployer(TestPackages::Get().app1, kAppId);
        EXPECT_TRUE(deployer->Remove(true));
        EXPECT_TRUE(log.Has("Package is not installed"));
        EXPECT_EQ(deployer->Install(install, true), install);
        EXPECT_EQ(CommandOutput((install / "bin/run").wstring(), {}), "1.0\n");
    }
    EXPECT_EQ(CreateRpmDeployQuerier()->InstallLocaton(kAppId, true), install);

    LogCapture log;
    auto update = CreateRpmDeployer(TestPackages::Get().app2, kAppId);
    EXPECT_TRUE(update->Remove(true));
    EXPECT_TRUE(log.Has("--erase, --allmatches, --verbose, --, ovra-test-app ]"));
    EXPECT_FALSE(fs::exists(install / "bin/run"));
    EXPECT_EQ(update->Install(install, true), install);
    EXPECT_EQ(CommandOutput((install / "bin/run").wstring(), {}), "2.0\n");
}

TEST_F(RpmDeployerTest, FailingEraseIsRetriedWithoutScripts) {
    TempFolder target;
    ASSERT_TRUE(RpmInstall(TestPackages::Get().failingPreun, target.Path(), true).Run());
    LogCapture log;
    EXPECT_TRUE(CreateRpmDeployer(TestPackages::Get().app1, kAppId)->Remove(true));
    EXPECT_TRUE(log.Has("Remove finished with error"));
    EXPECT_TRUE(log.Has("Can't remove package, try force remove"));
    EXPECT_TRUE(log.Has("--noscripts, --verbose, --, ovra-test-app ]"));
    EXPECT_EQ(RpmQuery(kAppId, true).GetInstallLocation(), std::nullopt);
}

// A package file that is not the application's must not make the installer erase the
// package of that name.
TEST_F(RpmDeployerTest, ErasesOnlyTheApplicationsPackage) {
    TempFolder target;
    ASSERT_TRUE(RpmInstall(TestPackages::Get().other, target.Path(), true).Run());
    LogCapture log;
    EXPECT_FALSE(CreateRpmDeployer(TestPackages::Get().other, kAppId)->Remove(true));
    EXPECT_TRUE(log.Has("Package ovra-test-other is not the application's package ovra-test-app"));
    EXPECT_FALSE(log.Has("--erase"));
    EXPECT_EQ(RpmQuery("ovra-test-other", true).GetInstallLocation(), target.Path());
}

TEST_F(RpmDeployerTest, UnreadablePackageFailsRemoval) {
    TempFolder folder;
    LogCapture log;
    auto deployer = CreateRpmDeployer(folder.Write("broken.rpm", "no package"), kAppId);
    EXPECT_FALSE(deployer->Remove(true));
    EXPECT_TRUE(log.Has("Can't get package name, unable to remove"));
    EXPECT_EQ(deployer->Install(folder.Path() / "app", true), std::nullopt);
    EXPECT_TRUE(log.Has("Unable to install package " + (folder.Path() / "broken.rpm").string()));
}

TEST_F(RpmDeployerTest, QuerierReportsMissingPackage) {
    LogCapture log;
    EXPECT_EQ(CreateRpmDeployQuerier()->InstallLocaton(kAppId, true), std::nullopt);
    const auto lines = log.Lines();
    const auto rpmError = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Query install location exec return") != std::string::npos;
    });
    ASSERT_NE(rpmError, lines.end());
    EXPECT_NE(std::find_if(rpmError, lines.end(),
                           [](const std::string& line) {
                               return line.find("Package is not installed") != std::string::npos;
                           }),
              lines.end());
}

}  // namespace
}  // namespace ovra::zenkard::deployers
