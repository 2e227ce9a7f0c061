#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "base/process/process.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "installer/platform/deployers.h"
#include "installer/platform/rpm_commands.h"
#include "installer/platform/rpm_exec.h"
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

// The arguments that name the database of an owner: the private one for a per-user install,
// none (rpm's default database, under the test home) for the machine's.
std::vector<std::wstring> Database(bool perUser) {
    if (!perUser) return {};
    return {L"--dbpath", RpmExec::LocalDatabase().wstring()};
}

std::vector<std::wstring> Joined(std::vector<std::wstring> first,
                                 const std::vector<std::wstring>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The versions of the application that the owner's database records, in its order, each
// followed by a blank.
std::string RecordedVersions(bool perUser = true) {
    ovra::Process rpm = ovra::Process::Run(
        L"rpm",
        Joined(Database(perUser), {L"--query", L"--queryformat", L"%{VERSION} ",
                                   std::wstring(kAppId, kAppId + sizeof(kAppId) - 1)}),
        ovra::IPC_PIPES, L"", false);
    std::string output;
    ReadChildOutput(rpm, std::chrono::steady_clock::now() + std::chrono::minutes(2),
                    [&](char mark, std::string_view bytes) {
                        if (mark == 'o') output.append(bytes);
                    });
    rpm.Wait(boost::posix_time::seconds(120));
    return rpm.GetExitCode() == 0 ? output : std::string();
}

// rpm --verify's exit code for the application: 0 when every file is as installed (the
// test databases know no system packages to check dependencies against).
int Verify(bool perUser = true) {
    ovra::Process rpm = ovra::Process::Run(
        L"rpm",
        Joined(Database(perUser),
               {L"--verify", L"--nodeps", std::wstring(kAppId, kAppId + sizeof(kAppId) - 1)}),
        0, L"", false);
    rpm.Wait(boost::posix_time::seconds(120));
    return rpm.GetExitCode();
}

// Upgrades to `package` and kills rpm inside its post-install script, as a power loss or an
// OOM kill would: rpm's database then records both the old and the new version.
void KillInsideTransaction(const fs::path& package, const fs::path& install) {
    TempFolder hold;
    testing::ScopedEnv env(testing::kRpmHoldVariable, hold.Path().string());
    ovra::Process rpm = ovra::Process::Run(
        L"rpm",
        {L"--dbpath", RpmExec::LocalDatabase().wstring(), L"--prefix", install.wstring(),
         L"--upgrade", L"--replacepkgs", L"--oldpackage", L"--nodeps", package.wstring()},
        0, L"", false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The script marks its start with a file: there is nothing to wait on but the next look.
    while (!fs::exists(hold.Path() / "post.reached") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fs::exists(hold.Path() / "post.reached"));
    rpm.SendKillSignal();
    rpm.Wait(boost::posix_time::pos_infin);
}

// The deployment installs the package the server names whatever is installed: the same
// version again (a repair), an older one (a rollback), and over the two versions that a
// transaction killed half-way left recorded. It ends with that version alone recorded and
// whole.
TEST_F(RpmDeployerTest, UpgradeEndsWithThePackageAloneInstalledWhole) {
    const TestPackages& packages = TestPackages::Get();
    struct Case {
        const char* name;
        fs::path installed;    // installed first (empty: nothing)
        fs::path interrupted;  // then an upgrade to this killed inside rpm (empty: none)
        fs::path deployed;
        const char* version;
    };
    const Case cases[] = {
        {"fresh install", {}, {}, packages.app1, "1.0 "},
        {"newer version", packages.app1, {}, packages.app2, "2.0 "},
        {"same version again", packages.app2, {}, packages.app2, "2.0 "},
        {"older version", packages.app2, {}, packages.app1, "1.0 "},
        {"killed update finished", packages.app1, packages.app2, packages.app2, "2.0 "},
        {"killed update rolled back", packages.app1, packages.app2, packages.app1, "1.0 "},
        {"killed rollback finished", packages.app2, packages.app1, packages.app1, "1.0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
        TempFolder target;
        const fs::path install = target.Path() / "app";
        if (!c.installed.empty()) {
            ASSERT_TRUE(RpmInstall(c.installed, install, true).Run());
        }
        if (!c.interrupted.empty()) {
            KillInsideTransaction(c.interrupted, install);
            ASSERT_EQ(RecordedVersions().size(), 8u) << "both versions recorded";
        }
        RpmDeployer deployer(c.deployed, kAppId);
        EXPECT_EQ(deployer.Upgrade(install, true), install);
        EXPECT_EQ(RecordedVersions(), c.version);
        EXPECT_EQ(deployer.InstalledVersion(), std::string(c.version, 3));
        EXPECT_EQ(Verify(), 0);
        EXPECT_EQ(CommandOutput((install / "bin/run").wstring(), {}),
                  std::string(c.version, 3) + "\n");
    }
    RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
}

// rpm installs and records the new package before it erases the old one; when the old
// package's pre-uninstall script fails, rpm ends with an error and leaves the old version
// recorded beside the new one, and every later upgrade would fail in the same script. The
// deployment then drops the other records without their scripts and counts as done, with a
// WARNING that carries rpm's error. When rpm did not record the new package, the old
// version stays and the deployment fails. For both owners: the machine's database checks
// dependencies, so these packages have only Lua scripts, which need no shell.
TEST_F(RpmDeployerTest, OldPackagesFailingScriptStillLeavesTheNewOneAloneInstalled) {
    TempFolder folder;
    const auto build = [&](const char* version, const std::string& scripts) {
        return testing::BuildPackage(folder.Path(), kAppId, version, std::nullopt, false, scripts);
    };
    const fs::path failingPreun = build("2.5", "%preun -p <lua>\nerror(\"old preun fails\")\n");
    const fs::path newer = build("3.5", "");
    const fs::path older = build("1.5", "");
    const fs::path failingPre = build("4.5", "%pre -p <lua>\nerror(\"new pre fails\")\n");
    // Installs, and fails its pre-install script when installed over itself.
    const fs::path failingReinstall =
        build("2.6", "%pre -p <lua>\nif arg[2] > 1 then error(\"reinstall fails\") end\n");
    struct Case {
        const char* name;
        fs::path installed;
        fs::path deployed;
        bool done;
        const char* version;  // recorded afterwards, alone
    };
    const Case cases[] = {
        {"newer version", failingPreun, newer, true, "3.5 "},
        {"older version", failingPreun, older, true, "1.5 "},
        {"same version again", failingPreun, failingPreun, true, "2.5 "},
        {"new package refused", failingPreun, failingPre, false, "2.5 "},
        {"same version refused", failingReinstall, failingReinstall, false, "2.6 "},
    };
    for (const bool perUser : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (perUser ? ", per user" : ", machine"));
            RpmRemove(kAppId, perUser, RpmRemove::Scripts::Skip).Run();
            TempFolder target;
            const fs::path install = target.Path() / "app";
            ASSERT_TRUE(RpmInstall(c.installed, install, perUser).Run());
            LogCapture log;
            RpmDeployer deployer(c.deployed, kAppId);
            const std::optional<fs::path> deployed = deployer.Upgrade(install, perUser);
            EXPECT_EQ(deployed, c.done ? std::optional(install) : std::nullopt);
            EXPECT_EQ(RecordedVersions(perUser), c.version);
            // What was refused installed nothing, whatever stays installed.
            EXPECT_EQ(deployer.InstalledVersion(), c.done ? std::string(c.version, 3) : "");
            EXPECT_EQ(Verify(perUser), 0);
            EXPECT_EQ(CommandOutput((install / "bin/run").wstring(), {}),
                      std::string(c.version, 3) + "\n");
            const auto warnings = log.LinesWith("recorded although rpm ended with an error");
            if (c.done) {
                EXPECT_EQ(warnings.size(), 1u);
                for (const std::string& line : warnings) {
                    EXPECT_NE(line.find("WARNING"), std::string::npos) << line;
                    EXPECT_NE(line.find("old preun fails"), std::string::npos) << line;
                }
            } else {
                EXPECT_TRUE(warnings.empty());
            }
        }
        RpmRemove(kAppId, perUser, RpmRemove::Scripts::Skip).Run();
    }
}

// The first ERROR line of a failed rpm run, which the console shows, holds rpm's own reason
// as rpm printed it: its "error:" lines, and the problems it lists when it refuses the
// transaction (tab-indented, under no "error:" line); in rpm's own words whatever language
// the user reads.
TEST_F(RpmDeployerTest, FailedRpmRunsErrorLineCarriesRpmsReason) {
    const TestPackages& packages = TestPackages::Get();
    TempFolder folder;
    const fs::path failingPre = testing::BuildPackage(folder.Path(), kAppId, "4.6", std::nullopt,
                                                      false, "%pre -p <lua>\nerror(\"no pre\")\n");
    struct Case {
        const char* name;
        fs::path installed;
        std::function<bool(const fs::path& install)> run;
        std::function<std::string(const fs::path& install)> line;  // the first ERROR holds
    };
    const Case cases[] = {
        {"refused transaction", packages.app1,
         [&](const fs::path& install) { return RpmInstall(packages.app2, install, true).Run(); },
         [](const fs::path& install) {
             return ": file " + (install / "bin/run").string() +
                    " from install of ovra-test-app-2.0-1.noarch conflicts with file from "
                    "package ovra-test-app-1.0-1.noarch";
         }},
        {"failing install script",
         {},
         [&](const fs::path& install) {
             return RpmInstall(failingPre, install, true, RpmInstall::Mode::Upgrade).Run();
         },
         [](const fs::path&) {
             return "Install finished with error 1: error: lua script failed: [string "
                    "\"%prein(" +
                    std::string(kAppId) + "-4.6-1.noarch)\"]:1: no pre; error: " + kAppId +
                    "-4.6-1.noarch: install failed";
         }},
        {"failing erase script", packages.failingPreun,
         [](const fs::path&) { return RpmRemove(kAppId, true).Run(); },
         [](const fs::path&) {
             return "Remove finished with error 1: error: %preun(" + std::string(kAppId) +
                    "-3.0-1.noarch) scriptlet failed, exit status 1";
         }},
    };
    for (const testing::RpmLocale& locale : testing::RpmLocales()) {
        const testing::ScopedRpmLocale language(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + locale.name);
            RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
            TempFolder target;
            const fs::path install = target.Path() / "app";
            if (!c.installed.empty()) {
                ASSERT_TRUE(RpmInstall(c.installed, install, true).Run());
            }
            LogCapture log;
            EXPECT_FALSE(c.run(install));
            const auto errors = log.LinesWith("ERROR");
            ASSERT_FALSE(errors.empty());
            EXPECT_NE(errors.front().find("finished with error"), std::string::npos)
                << errors.front();
            EXPECT_NE(errors.front().find(c.line(install)), std::string::npos) << errors.front();
        }
    }
    RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
}

// Once rpm has ended with code 0, its database decides: the package recorded alone is a
// done upgrade whatever the scripts printed (rpm's own "error:" line about a failing Lua
// script included), in every language, and what rpm printed is in the log. A database that
// still records the old version (rpm could not write it: a full disk) fails the upgrade with
// rpm's words in the first ERROR line. Shell scripts: per user, rpm checks no dependencies.
TEST_F(RpmDeployerTest, AnUpgradeRpmEndedWithZeroForIsDecidedByItsDatabase) {
    TempFolder folder;
    const std::string realRpm = CommandOutput(L"sh", {L"-c", L"command -v rpm"});
    const auto build = [&](const char* version, const std::string& scripts) {
        return testing::BuildPackage(folder.Path(), kAppId, version, std::nullopt, false, scripts);
    };
    const fs::path plainOld = build("6.0", "");
    const fs::path printingPostun =
        build("6.1", "%postun\necho 'error: old postun speaks' >&2\nexit 0\n");
    struct Case {
        const char* name;
        fs::path installed;
        fs::path deployed;
        std::string fakeRpm;  // stands in for rpm's upgrade runs (empty: none)
        bool done;
        const char* version;  // recorded afterwards, alone
        const char* printed;  // what rpm printed, found in the log
    };
    const Case cases[] = {
        {"%pre prints an error line",
         plainOld,
         build("6.5", "%pre\necho 'error: pre speaks' >&2\nexit 0\n"),
         {},
         true,
         "6.5 ",
         "error: pre speaks"},
        {"%post prints an error line",
         plainOld,
         build("6.6", "%post\necho 'error: post speaks' >&2\nexit 0\n"),
         {},
         true,
         "6.6 ",
         "error: post speaks"},
        {"%posttrans prints an error line",
         plainOld,
         build("6.7", "%posttrans\necho 'error: posttrans speaks' >&2\nexit 0\n"),
         {},
         true,
         "6.7 ",
         "error: posttrans speaks"},
        {"old %postun prints an error line",
         printingPostun,
         build("6.8", ""),
         {},
         true,
         "6.8 ",
         "error: old postun speaks"},
        {"failing Lua %post",
         plainOld,
         build("6.9", "%post -p <lua>\nerror(\"post fails\")\n"),
         {},
         true,
         "6.9 ",
         "post fails"},
        {"failing shell %post",
         plainOld,
         build("7.0", "%post\nexit 1\n"),
         {},
         true,
         "7.0 ",
         "scriptlet failed, exit status 1"},
        {"script's indented line",
         plainOld,
         build("7.1", "%post\nprintf '\\tnote from the script\\n' >&2\n"),
         {},
         true,
         "7.1 ",
         "note from the script"},
        {"database not written", plainOld, build("7.2", ""),
         "case \" $* \" in *\" --upgrade \"*)\n"
         "  echo 'error: sqlite failure: database or disk is full' >&2; exit 0;;\n"
         "esac\nexec '" +
             realRpm.substr(0, realRpm.find('\n')) + "' \"$@\"\n",
         false, "6.0 ", "database or disk is full"},
    };
    for (const testing::RpmLocale& locale : {testing::RpmLocales()[0], testing::RpmLocales()[1]}) {
        const testing::ScopedRpmLocale language(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + locale.name);
            RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
            TempFolder target;
            const fs::path install = target.Path() / "app";
            ASSERT_TRUE(RpmInstall(c.installed, install, true).Run());
            std::optional<testing::FakePrograms> fakes;
            if (!c.fakeRpm.empty()) fakes.emplace().Add("rpm", c.fakeRpm);
            LogCapture log;
            RpmDeployer deployer(c.deployed, kAppId);
            const std::optional<fs::path> deployed = deployer.Upgrade(install, true);
            fakes.reset();
            EXPECT_EQ(deployed, c.done ? std::optional(install) : std::nullopt);
            // rpm read the package: whatever failed, it was not refused.
            EXPECT_FALSE(deployer.PackageRefused());
            EXPECT_EQ(RecordedVersions(), c.version);
            EXPECT_TRUE(log.Has(c.printed));
            const auto errors = log.LinesWith("ERROR");
            if (c.done) {
                EXPECT_TRUE(errors.empty()) << errors.front();
                EXPECT_EQ(Verify(), 0);
                EXPECT_EQ(CommandOutput((install / "bin/run").wstring(), {}),
                          std::string(c.version, 3) + "\n");
            } else {
                ASSERT_FALSE(errors.empty());
                EXPECT_NE(errors.front().find(c.printed), std::string::npos) << errors.front();
            }
        }
    }
    RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
}

// A package rpm read and would not install gives rpm's reason, in every language: a
// dependency no system provides (the system's database checks them), a failing %pre. A disk
// without room for the package (rpm's own check) gives none: the disk is at fault.
TEST_F(RpmDeployerTest, AnUpgradeRpmRefusedGivesRpmsReason) {
    TempFolder folder;
    const std::string realRpm = CommandOutput(L"sh", {L"-c", L"command -v rpm"});
    const fs::path needy = testing::BuildPackage(folder.Path(), kAppId, "8.0", std::nullopt, false,
                                                 "", "Requires: ovra-test-missing-lib\n");
    const fs::path failingPre =
        testing::BuildPackage(folder.Path(), kAppId, "8.1", std::nullopt, false, "%pre\nexit 3\n");
    const struct {
        const char* name;
        fs::path package;
        bool perUser;
        std::string fakeRpm;  // stands in for rpm's upgrade runs (empty: none)
        std::string reason;
    } cases[] = {
        {"missing dependency",
         needy,
         false,
         {},
         "Failed dependencies: ovra-test-missing-lib is needed by ovra-test-app-8.0-1.noarch"},
        {"failing %pre",
         failingPre,
         true,
         {},
         "%prein(ovra-test-app-8.1-1.noarch) scriptlet failed, exit status 3"},
        {"no room", failingPre, true,
         "case \" $* \" in *\" --upgrade \"*)\n"
         "  printf '\\tinstalling package ovra-test-app-8.1-1.noarch needs 140KB more space on "
         "the / filesystem\\n' >&2; exit 1;;\n"
         "esac\nexec '" +
             realRpm.substr(0, realRpm.find('\n')) + "' \"$@\"\n",
         ""},
    };
    for (const testing::RpmLocale& locale : testing::RpmLocales()) {
        const testing::ScopedRpmLocale language(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + locale.name);
            TempFolder target;
            std::optional<testing::FakePrograms> fakes;
            if (!c.fakeRpm.empty()) fakes.emplace().Add("rpm", c.fakeRpm);
            LogCapture log;
            RpmDeployer deployer(c.package, kAppId);
            EXPECT_EQ(deployer.Upgrade(target.Path() / "app", c.perUser), std::nullopt);
            fakes.reset();
            EXPECT_FALSE(deployer.PackageRefused());
            EXPECT_EQ(deployer.Refusal(), c.reason);
            EXPECT_EQ(RpmQuery(kAppId, c.perUser).GetRecorded(), std::vector<std::string>{});
            if (c.reason.empty()) {
                EXPECT_TRUE(log.Has("more space on the / filesystem"));
                EXPECT_FALSE(log.Has("rpm refused package"));
            } else {
                // The log names the package and rpm's reason.
                const auto refused = log.LinesWith("rpm refused package");
                ASSERT_EQ(refused.size(), 1u);
                EXPECT_NE(refused[0].find(c.package.string()), std::string::npos) << refused[0];
                EXPECT_NE(refused[0].find(c.reason), std::string::npos) << refused[0];
            }
        }
    }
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

// A file rpm cannot read, or another application's package, is refused, and the log names
// the file: the package is at fault, not the disk.
TEST_F(RpmDeployerTest, AnUpgradeRefusesWhatIsNoPackageOfTheApplication) {
    TempFolder folder;
    const struct {
        const char* name;
        fs::path package;
        const char* line;
    } cases[] = {
        {"no package", folder.Write("broken.rpm", "<html>not found</html>"),
         "is no package rpm can read"},
        {"compressed package", folder.Write("compressed.rpm", std::string("\x1f\x8b\x08\0", 4)),
         "is no package rpm can read"},
        {"another application's", TestPackages::Get().other,
         "Package ovra-test-other is not the application's package ovra-test-app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RpmDeployer deployer(c.package, kAppId);
        LogCapture log;
        EXPECT_EQ(deployer.Upgrade(folder.Path() / "app", true), std::nullopt);
        EXPECT_TRUE(deployer.PackageRefused());
        const auto errors = log.LinesWith(c.line);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.package.string()), std::string::npos) << errors[0];
        EXPECT_FALSE(log.Has("--upgrade"));
    }
}

TEST_F(RpmDeployerTest, QuerierReportsMissingPackage) {
    LogCapture log;
    EXPECT_EQ(CreateRpmDeployQuerier()->InstallLocaton(kAppId, true), std::nullopt);
    EXPECT_TRUE(log.Has("Package is not installed"));
    EXPECT_TRUE(log.LinesWith("ERROR").empty());
}

// A first deployment (nothing installed yet) logs no error.
TEST_F(RpmDeployerTest, FirstUpgradeLogsNoError) {
    TempFolder target;
    LogCapture log;
    EXPECT_EQ(RpmDeployer(TestPackages::Get().app1, kAppId).Upgrade(target.Path(), true),
              target.Path());
    EXPECT_TRUE(log.LinesWith("ERROR").empty());
    EXPECT_TRUE(RpmRemove(kAppId, true).Run());
}

}  // namespace
}  // namespace ovra::zenkard::deployers
