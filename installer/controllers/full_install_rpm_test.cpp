// The full installation with the real rpm: the package goes into a private database under
// the test program's home folder.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/exit_codes.h"
#include "installer/app/test_programs.h"
#include "installer/controllers/full_install_test_run.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/platform/rpm_test_support.h"
#include "libs/installer/implementation/stages/install_folder_lock.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::FullInstallRun;
using testing::TextPath;
using State = InstallationPropertiesDialogState;

const testing::RpmHome* const kHome = testing::RpmHome::Register();

// Whether `ready` holds within two minutes, for what a worker thread or rpm does while the
// run's queue has nothing to do: there is nothing to wait on but the next look.
bool PollUntil(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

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

// A cancel confirmed while rpm's transaction runs never leaves rpm to itself: the window
// stays and says so, and the run ends when rpm does, with the exit code of what rpm did: the
// deployed code with the new version installed and its maintenance copy in place, the
// cancelled code when rpm installed nothing.
TEST(FullInstallRpmTest, ACancelWhileRpmRunsEndsWithRpmAndSaysWhatIsInstalled) {
    SKIP_UNLESS_PRIVATE_RPM();
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder packages;
    // Its pre-install script, once let go, fails: rpm installs nothing.
    const std::string refusing =
        std::string("%pre -p <lua>\nlocal hold = os.getenv(\"") + testing::kRpmHoldVariable +
        "\")\n"
        "if hold then\n"
        "  io.open(hold .. \"/pre.reached\", \"w\"):close()\n"
        "  while not posix.access(hold .. \"/pre.go\") do posix.sleep(1) end\n"
        "  error(\"refused\")\n"
        "end\n";
    const struct {
        const char* name;
        fs::path package;
        const char* script;  // the held script
        int exit;
        bool installed;
    } cases[] = {
        {"installed", testing::BuildPackage(packages.path(), "kvetadmin", "1.0", std::nullopt, true),
         "post", kUpdateDeployedExitCode, true},
        {"refused",
         testing::BuildPackage(packages.path(), "kvetadmin", "2.0", std::nullopt, false, refusing),
         "pre", kInstallationCancelledExitCode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const ovra::test::TempFolder hold;
        const testing::ScopedEnv env(testing::kRpmHoldVariable, hold.path().string());
        const std::string schema =
            R"({"product_name": "KvetAdmin", "linux_rpm": {"download_name": ")" +
            c.package.filename().string() + R"(", "executable_name": "run"}})";
        FullInstallRun run(server, folder, c.package, TextPath(schema));
        run.StartWith(folder / "apps");
        const fs::path reached = hold.path() / (std::string(c.script) + ".reached");
        run.RunUntil([&] { return run.capture.Has("DeployToDstPath]"); });
        ASSERT_TRUE(PollUntil([&] { return fs::exists(reached); }));

        run.Emit<events::CancelInstallClicked>();
        run.Emit<events::CancelInstallDecision<true>>();
        run.RunQueue();
        EXPECT_TRUE(run.Exits().empty());
        EXPECT_TRUE(run.Window().finishing);
        EXPECT_TRUE(run.Window().visible);

        hold.Write(std::string(c.script) + ".go", "");
        run.RunUntil([&] { return !run.Exits().empty(); });
        EXPECT_EQ(run.Exits(), std::vector<int>{c.exit});
        const fs::path installed = folder / "apps" / "KvetAdmin";
        EXPECT_EQ(fs::is_regular_file(installed / "bin" / "run"), c.installed);
        EXPECT_EQ(fs::is_regular_file(installed / "maintenance"), c.installed);
        EXPECT_TRUE(run.status.dones.empty());
        // The log names the version rpm installed, never the server's, which this mode
        // does not ask for.
        EXPECT_EQ(run.capture.Has("after its deployment: version 1.0 is installed in"),
                  c.installed);
        EXPECT_EQ(run.capture.Has("its deployment failed: nothing changed"), !c.installed);
        EXPECT_FALSE(run.capture.Has("0.0.0.0"));
        run.TearDown();
        if (c.installed) testing::CommandOutput(L"rpm", {L"--erase", L"--noscripts", L"kvetadmin"});
    }
}

// The whole deployment runs under the application folder's lock: while another run holds
// it, nothing is installed; a cancel confirmed meanwhile ends the run at once, as one that
// changed nothing, and its wait with it.
TEST(FullInstallRpmTest, TheDeploymentWaitsForTheFoldersLockAndACancelEndsTheWait) {
    SKIP_UNLESS_PRIVATE_RPM();
    ovra::test::TestHttpServer server;
    ovra::test::TempFolder folder;
    const fs::path package = testing::BuildPackage(folder.path(), "kvetadmin", "1.0", std::nullopt);
    const std::string schema = R"({"product_name": "KvetAdmin", "linux_rpm": {"download_name": ")" +
                               package.filename().string() + R"(", "executable_name": "run"}})";
    const fs::path app = folder.MakeDir("apps/KvetAdmin");
    const std::unique_ptr<InstallFolderLock> held =
        InstallFolderLock::Acquire(app, InstallFolderLock::Mode::Write);
    ASSERT_TRUE(held);
    FullInstallRun run(server, folder, package, TextPath(schema));
    run.StartWith(folder / "apps");
    run.RunUntil([&] { return run.capture.Has("PrepareNewUpdater]"); });
    ASSERT_TRUE(PollUntil([&] { return run.capture.Has("is running, waiting for its end"); }));
    EXPECT_FALSE(fs::exists(app / "bin" / "run"));

    run.Emit<events::CancelInstallClicked>();
    run.Emit<events::CancelInstallDecision<true>>();
    EXPECT_EQ(run.Exits(), std::vector<int>{kInstallationCancelledExitCode});
    // The shell's end does not wait for the worker; the cancel ends its wait.
    run.TearDown();
    EXPECT_TRUE(PollUntil([&] { return run.capture.Has("ended: the run is ending"); }));
    EXPECT_FALSE(fs::exists(app / "bin" / "run"));
    EXPECT_FALSE(fs::exists(app / "maintenance"));
    EXPECT_TRUE(run.status.dones.empty());
}

}  // namespace
}  // namespace ovra::zenkard
