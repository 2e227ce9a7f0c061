// The full installation with the real rpm: the package goes into a private database under
// the test program's home folder.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/controllers/full_install_test_run.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/platform/rpm_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::FullInstallRun;
using testing::TextPath;
using State = InstallationPropertiesDialogState;

const testing::RpmHome* const kHome = testing::RpmHome::Register();

TEST(FullInstallRpmTest, InstallsTheRpmPackageIntoTheChosenFolder) {
    SKIP_UNLESS_PRIVATE_RPM();
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    const fs::path package = testing::BuildPackage(folder.path(), "kvetadmin", "1.0", std::nullopt);
    const std::string schema = R"({"product_name": "KvetAdmin", "linux_rpm": {"download_name": ")" +
                               package.filename().string() + R"(", "executable_name": "run"}})";
    FullInstallRun run(server, folder, package, TextPath(schema));
    run.StartWith(folder / "apps");
    run.RunUntil([&] {
        return run.Window().page == State::Finished || run.Window().page == State::Failure;
    });
    EXPECT_EQ(run.status.dones, (std::vector<std::pair<bool, int>>{{true, 0}}));
    const fs::path installed = folder / "apps" / "KvetAdmin";
    EXPECT_TRUE(fs::is_regular_file(installed / "bin" / "run"));
    EXPECT_TRUE(fs::is_regular_file(installed / "maintenance"));
    EXPECT_EQ(
        testing::CommandOutput(L"rpm", {L"--query", L"--queryformat", L"%{VERSION}", L"kvetadmin"}),
        "1.0");

    run.Emit<events::FinishInstallClicked>();
    run.RunUntil([&] { return !run.Exits().empty(); });
    EXPECT_EQ(run.Exits(), std::vector<int>{0});
    testing::CommandOutput(L"rpm", {L"--erase", L"--noscripts", L"kvetadmin"});
}

}  // namespace
}  // namespace ovra::zenkard
