/*
 * Runs DeployToDstPath with real deployers: archives unpacked in a temporary folder, and rpm
 * packages installed into the private database. The fixture starts the stage through a CoInvoker,
 * since the stage may wait only inside a coroutine, and runs the test context until it ends. The
 * tests then compare the returned location with what stands on disk, after failed deployments as
 * well as good ones.
 */
#include "libs/installer/implementation/stages/deploy_to_dst_path.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <optional>
#include <string>

#include "installer/platform/archive_reader.h"
#include "installer/platform/archive_test_support.h"
#include "installer/platform/rpm_commands.h"
#include "installer/platform/rpm_exec.h"
#include "installer/platform/rpm_test_support.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// rpm runs against a private database under a temporary home for the whole program.
const testing::RpmHome* const kHome = testing::RpmHome::Register();

class DeployToDstPathTest : public ::testing::Test {
protected:
    // Takes one per-user deployment from start to end, so that a test can call the waiting stage
    // like a plain function.
    std::optional<fs::path> Deploy(deployers::Deployer& deployer, const fs::path& destination) {
        CoInvoker<> invoker(test.context, L"Deploy ");
        DeployToDstPath stage(test.context);
        bool done = false;
        std::optional<fs::path> result;
        invoker.Start(
            [&] {
                // Stored before done is set: once RunUntil sees done, the result is complete.
                result = stage.Do(deployer, destination, true);
                done = true;
            },
            [](std::exception&) {});
        test.RunUntil([&] { return done; });
        return result;
    }

    testing::PipelineTestContext test;
};

// Neither a failed nor a good package touches what stands at the target: the good one
// lands in a folder of its own beside it.
TEST_F(DeployToDstPathTest, AnArchiveLeavesWhatStandsAtTheTarget) {
    testing::TempFolder folder;
    const fs::path install = folder.Path() / "app";
    fs::create_directories(install);
    std::ofstream((install / "old").string()) << "old version";
    const fs::path broken = folder.Path() / "broken.tar.gz";
    std::ofstream(broken.string()) << "not an archive";
    const fs::path good = folder.Path() / "good.tar.gz";
    testing::MakeArchive(good, "TAR([('new', 'f', 'new version', 0o644)])");

    auto failing = deployers::CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), broken);
    EXPECT_FALSE(Deploy(*failing, install).has_value());
    EXPECT_TRUE(fs::exists(install / "old"));

    auto working = deployers::CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), good);
    const std::optional<fs::path> deployed = Deploy(*working, install);
    ASSERT_TRUE(deployed.has_value());
    // The stage returns the folder it really used, here a sibling of the target and not the target
    // itself, so a caller must go on with the returned path.
    EXPECT_EQ(deployed->parent_path(), folder.Path());
    EXPECT_TRUE(fs::exists(*deployed / "new"));
    EXPECT_TRUE(fs::exists(install / "old"));
    EXPECT_FALSE(fs::exists(install / "new"));
}

TEST_F(DeployToDstPathTest, RpmUpgradeReplacesInOneTransaction) {
    SKIP_UNLESS_PRIVATE_RPM();
    // The database serves the whole program, so a package still installed there is removed first:
    // the first deployment has to start without one.
    if (RpmQuery(testing::kAppId, true).GetInstallLocation()) {
        RpmRemove(testing::kAppId, true, RpmRemove::Scripts::Skip).Run();
    }
    testing::TempFolder folder;
    const fs::path install = folder.Path() / "app";
    auto first = deployers::CreateRpmDeployer(testing::TestPackages::Get().app1, testing::kAppId);
    ASSERT_EQ(Deploy(*first, install), install);

    // A package rpm cannot read fails the transaction: version 1.0 stays installed.
    const fs::path corrupt = folder.Path() / "corrupt.rpm";
    std::ofstream(corrupt.string()) << "not a package";
    auto failing = deployers::CreateRpmDeployer(corrupt, testing::kAppId);
    EXPECT_FALSE(Deploy(*failing, install).has_value());
    // Asks rpm itself and not the deployer, so the check does not rest on the code under test. It
    // is a lambda because the version is asked for after the failure and again after the upgrade.
    const auto version = [] {
        return testing::CommandOutput(
            L"rpm", {L"--dbpath", RpmExec::LocalDatabase().wstring(), L"--query", L"--queryformat",
                     L"%{VERSION}", L"ovra-test-app"});
    };
    EXPECT_EQ(version(), "1.0");
    EXPECT_TRUE(fs::exists(install / "bin/run"));

    auto second = deployers::CreateRpmDeployer(testing::TestPackages::Get().app2, testing::kAppId);
    EXPECT_EQ(Deploy(*second, install), install);
    EXPECT_EQ(version(), "2.0");
    // Leaves the shared database without the package for whatever runs next.
    RpmRemove(testing::kAppId, true, RpmRemove::Scripts::Skip).Run();
}

}  // namespace
}  // namespace ovra::zenkard
