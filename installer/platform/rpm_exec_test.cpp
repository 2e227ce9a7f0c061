#include "installer/platform/rpm_exec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "installer/app/log_capture.h"
#include "installer/platform/rpm_commands.h"
#include "installer/platform/rpm_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::FakePrograms;
using testing::kAppId;
using testing::LogCapture;
using testing::RpmHome;
using testing::TempFolder;
using testing::TestPackages;

const RpmHome* const kHome = RpmHome::Register();

class RpmExecTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_PRIVATE_RPM();
        // Read from the real rpm before any fake stands in for it.
        ASSERT_TRUE(RpmExec::SystemDatabase());
    }
    void TearDown() override { RpmExec::SetTimeLimit(std::chrono::minutes(15)); }
};

TEST_F(RpmExecTest, PerUserInstallQueryAndRemove) {
    fs::remove_all(RpmExec::LocalDatabase());
    const fs::path package = TestPackages::Get().app1;
    TempFolder target;
    const std::string db = RpmExec::LocalDatabase().string();

    LogCapture log;
    ASSERT_TRUE(RpmInstall(package, target.Path(), true).Run());
    EXPECT_TRUE(log.Has("init rpm dbpath " + db));
    EXPECT_TRUE(log.Has("init rpm dbpath finished with code 0"));
    EXPECT_TRUE(fs::is_directory(db));
    EXPECT_TRUE(log.Has("Run rpm cmd with args [ --dbpath, " + db + ", --prefix, " +
                        target.Path().string() + ", --install, --nodeps, --verbose, --, " +
                        package.string() + " ]"));
    EXPECT_TRUE(fs::exists(target.Path() / "bin/run"));

    EXPECT_EQ(RpmQuery(kAppId, true).GetInstallLocation(), target.Path());
    EXPECT_TRUE(log.Has("Get INSTALL PREFIX " + target.Path().string()));
    // The system database knows nothing of a per-user install.
    EXPECT_EQ(RpmQuery(kAppId, false).GetInstallLocation(), std::nullopt);

    ASSERT_TRUE(RpmRemove(kAppId, true).Run());
    EXPECT_TRUE(log.Has("--erase, --allmatches, --verbose, --, ovra-test-app ]"));
    EXPECT_FALSE(fs::exists(target.Path() / "bin/run"));
    EXPECT_EQ(RpmQuery(kAppId, true).GetInstallLocation(), std::nullopt);
}

TEST_F(RpmExecTest, SystemWideInstallChecksDependenciesWithoutPrivateDatabase) {
    const fs::path package = TestPackages::Get().other;
    TempFolder target;
    LogCapture log;
    ASSERT_TRUE(RpmInstall(package, target.Path(), false).Run());
    EXPECT_TRUE(log.Has("Run rpm cmd with args [ --prefix, " + target.Path().string() +
                        ", --install, --verbose, --, " + package.string() + " ]"));
    EXPECT_EQ(RpmQuery("ovra-test-other", false).GetInstallLocation(), target.Path());
    EXPECT_EQ(RpmQuery("ovra-test-other", true).GetInstallLocation(), std::nullopt);
    EXPECT_TRUE(RpmRemove("ovra-test-other", false).Run());
}

TEST_F(RpmExecTest, PackageFileName) {
    EXPECT_EQ(RpmQueryPackageFile(TestPackages::Get().other, false).GetName(), "ovra-test-other");
    TempFolder folder;
    LogCapture log;
    EXPECT_EQ(RpmQueryPackageFile(folder.Write("bad.rpm", "not a package"), false).GetName(),
              std::nullopt);
    EXPECT_TRUE(log.Has("Query name exec return "));
}

// The locale rows of the tests below check something only where rpm speaks Russian.
TEST_F(RpmExecTest, RpmSpeaksRussianForTheLocaleRows) {
    if (const std::string reason = testing::RussianRpmMissingReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
}

// Another program holding rpm's transaction lock (here: this test) makes an install wait
// for it, not fail at once, whatever language the user reads.
TEST_F(RpmExecTest, AnInstallWaitsWhileAnotherProgramHoldsRpmsLock) {
    for (const testing::RpmLocale& locale : testing::RpmLocales()) {
        SCOPED_TRACE(locale.name);
        const testing::ScopedRpmLocale language(locale);
        ASSERT_TRUE(PrepareLocalRun(RpmExec::LocalDatabase()));
        if (RpmQuery(kAppId, true).GetInstallLocation()) {
            ASSERT_TRUE(RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run());
        }
        const fs::path lockFile = RpmExec::LocalDatabase() / ".rpm.lock";
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        struct flock hold {};
        hold.l_type = F_WRLCK;
        hold.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_SETLK, &hold), 0);
        TempFolder target;
        LogCapture log;
        auto install = std::async(std::launch::async, [&target] {
            return RpmInstall(TestPackages::Get().app1, target.Path(), true).Run();
        });
        while (!log.Has("rpm's database is in use by another program, waiting")) {
            if (install.wait_for(std::chrono::milliseconds(20)) != std::future_status::timeout) {
                ::close(fd);
                FAIL() << "the install ended while the lock was held";
            }
        }
        ::close(fd);
        EXPECT_TRUE(install.get());
        EXPECT_TRUE(log.LinesWith("ERROR").empty());
        EXPECT_TRUE(RpmRemove(kAppId, true).Run());
    }
}

// A package that is not installed is an answer: no ERROR line, and no records, whatever
// language the user reads.
TEST_F(RpmExecTest, NotInstalledIsNoError) {
    for (const testing::RpmLocale& locale : testing::RpmLocales()) {
        const testing::ScopedRpmLocale language(locale);
        for (const bool perUser : {true, false}) {
            SCOPED_TRACE(std::string(locale.name) + (perUser ? ", per user" : ", machine"));
            LogCapture log;
            EXPECT_EQ(RpmQuery(kAppId, perUser).GetInstallLocation(), std::nullopt);
            EXPECT_EQ(RpmQuery(kAppId, perUser).GetRecorded(), std::vector<std::string>{});
            EXPECT_EQ(log.LinesWith("Package ovra-test-app is not installed").size(), 2u);
            EXPECT_EQ(log.LinesWith("ERROR").size(), 0u);
        }
    }
    // A query that fails for another reason still is an error.
    FakePrograms fakes;
    fakes.Add("rpm", "echo 'error: rpmdb open failed' >&2\nexit 1\n");
    LogCapture log;
    EXPECT_EQ(RpmQuery(kAppId, true).GetRecorded(), std::nullopt);
    EXPECT_TRUE(log.Has("Query records exec return 1"));
}

// A package's scripts run in the user's character set, however the user set it, and get the
// rest of the environment byte for byte (a value that is not UTF-8 too), while rpm's own
// messages, which the installer reads, stay English: its refusal of a package installed
// already reads the same in every row.
TEST_F(RpmExecTest, ScriptsKeepTheUsersCharacterSetAndEnvironment) {
    TempFolder folder;
    const fs::path package =
        testing::BuildPackage(folder.Path(), kAppId, "8.0", std::nullopt, false,
                              "%post\n"
                              "seen=\"$OVRA_TEST_RPM_SEEN\"\n"
                              "[ -n \"$seen\" ] || exit 0\n"
                              "{ locale charmap; printf 'ёж' | wc -m\n"
                              "  echo \"LC_ALL=${LC_ALL-unset} LC_MESSAGES=${LC_MESSAGES-unset}\"\n"
                              "  echo \"LANGUAGE=${LANGUAGE-unset}\"; } > \"$seen/locale\"\n"
                              "printf '%%s' \"$OVRA_TEST_RPM_RAW\" > \"$seen/raw\"\n");
    const auto text = [](const fs::path& file) {
        std::ifstream in(file.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string raw = "\xff\xfe-\xd0 end";
    const testing::ScopedEnv rawVariable("OVRA_TEST_RPM_RAW", raw);
    struct Case {
        const char* name;
        std::optional<std::string> lang;
        std::optional<std::string> lcAll;
        std::optional<std::string> lcMessages;
        std::optional<std::string> language;
        const char* seen;  // what the script writes of the locale
    };
    const char* const utf8 = "UTF-8\n2\nLC_ALL=unset LC_MESSAGES=C\nLANGUAGE=unset\n";
    const Case cases[] = {
        {"LANG=ru_RU.UTF-8", "ru_RU.UTF-8", std::nullopt, std::nullopt, std::nullopt, utf8},
        {"LC_ALL=ru_RU.UTF-8", "C", "ru_RU.UTF-8", std::nullopt, std::nullopt, utf8},
        {"LC_ALL and LANGUAGE", std::nullopt, "ru_RU.UTF-8", "ru_RU.UTF-8", "ru", utf8},
        {"LC_MESSAGES and LANGUAGE", "ru_RU.UTF-8", std::nullopt, "ru_RU.UTF-8", "ru:en", utf8},
        {"LANG=C.UTF-8", "C.UTF-8", std::nullopt, std::nullopt, std::nullopt, utf8},
        {"LC_ALL=C.UTF-8", "ru_RU.UTF-8", "C.UTF-8", std::nullopt, std::nullopt, utf8},
        {"empty LC_ALL", "ru_RU.UTF-8", "", std::nullopt, std::nullopt,
         "UTF-8\n2\nLC_ALL= LC_MESSAGES=C\nLANGUAGE=unset\n"},
        {"C", "C", std::nullopt, std::nullopt, std::nullopt,
         "ANSI_X3.4-1968\n4\nLC_ALL=unset LC_MESSAGES=C\nLANGUAGE=unset\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
        TempFolder seen;
        TempFolder target;
        {
            const testing::ScopedEnv lang("LANG", c.lang);
            const testing::ScopedEnv lcAll("LC_ALL", c.lcAll);
            const testing::ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
            const testing::ScopedEnv language("LANGUAGE", c.language);
            const testing::ScopedEnv seenVariable("OVRA_TEST_RPM_SEEN", seen.Path().string());
            LogCapture log;
            ASSERT_TRUE(RpmInstall(package, target.Path(), true).Run());
            EXPECT_FALSE(RpmInstall(package, target.Path(), true).Run());
            const auto errors = log.LinesWith("ERROR");
            ASSERT_FALSE(errors.empty());
            EXPECT_NE(
                errors.front().find("package ovra-test-app-8.0-1.noarch is already installed"),
                std::string::npos)
                << errors.front();
        }
        EXPECT_EQ(text(seen.Path() / "locale"), c.seen);
        EXPECT_EQ(text(seen.Path() / "raw"), raw);
    }
    RpmRemove(kAppId, true, RpmRemove::Scripts::Skip).Run();
}

// Per user, rpm writes no database in the home folder besides the private one, whichever
// query or change it runs.
TEST_F(RpmExecTest, PerUserRunsMakeNoDefaultDatabase) {
    const fs::path defaultDb = RpmHome::Path() / ".rpmdb";
    fs::remove_all(defaultDb);
    TempFolder target;
    const fs::path package = TestPackages::Get().app1;
    EXPECT_EQ(RpmQueryPackageFile(package, true).GetName(), kAppId);
    EXPECT_TRUE(RpmQueryPackageFile(package, true).GetNevra());
    ASSERT_TRUE(RpmInstall(package, target.Path(), true).Run());
    EXPECT_EQ(RpmQuery(kAppId, true).GetRecorded()->size(), 1u);
    EXPECT_TRUE(RpmRemove(kAppId, true).Run());
    EXPECT_FALSE(fs::exists(defaultDb));
}

TEST_F(RpmExecTest, DatabaseCreationFailureStopsTheRun) {
    fs::remove_all(RpmExec::LocalDatabase());
    FakePrograms fakes;
    fakes.Add("rpmdb", "exit 1\n");
    fakes.Add("rpm", "touch '" + (fakes.Folder() / "rpm-ran").string() + "'\n");
    LogCapture log;
    EXPECT_FALSE(RpmInstall(TestPackages::Get().app1, "/opt/x", true).Run());
    EXPECT_TRUE(log.Has("init rpm dbpath finished with code 1"));
    EXPECT_TRUE(log.Has("Unable prepare per local run"));
    EXPECT_TRUE(log.Has("Unable to install package"));
    EXPECT_FALSE(fs::exists(fakes.Folder() / "rpm-ran"));
}

TEST_F(RpmExecTest, AnInitialisationCutShortLeavesNoDatabaseBehind) {
    const fs::path db = RpmExec::LocalDatabase();
    fs::remove_all(db);
    {
        FakePrograms fakes;
        // Half a database, then the end a killed run meets.
        fakes.Add("rpmdb", "mkdir -p \"$3\" && echo half > \"$3/rpmdb.sqlite\" && kill -9 $$\n");
        EXPECT_FALSE(PrepareLocalRun(db));
    }
    EXPECT_FALSE(fs::exists(db));
    for (const fs::directory_entry& entry : fs::directory_iterator(db.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("local_rpm_db."), std::string::npos)
            << entry.path();
    EXPECT_TRUE(PrepareLocalRun(db));
    EXPECT_TRUE(fs::exists(db / "rpmdb.sqlite"));
}

// On Debian no system database exists until a run of rpm makes it, and a run killed while
// making it leaves one no later run can use: the database is made whole before rpm runs.
TEST_F(RpmExecTest, TheSystemDatabaseIsWholeBeforeRpmRuns) {
    const fs::path db = *RpmExec::SystemDatabase();
    EXPECT_EQ(db, RpmHome::Path() / ".rpmdb");
    fs::remove_all(db);
    FakePrograms fakes;
    const fs::path seen = fakes.Folder() / "rpm-saw-database";
    fakes.Add("rpm", "test -s '" + (db / "rpmdb.sqlite").string() + "' && touch '" + seen.string() +
                         "'\n");
    LogCapture log;
    (void)RpmQuery(kAppId, false).GetInstallLocation();
    EXPECT_TRUE(log.Has("init rpm dbpath " + db.string()));
    EXPECT_TRUE(fs::exists(seen));
}

TEST_F(RpmExecTest, AnythingAtTheDatabasePathCountsAsADatabase) {
    const fs::path db = RpmExec::LocalDatabase();
    fs::remove_all(db);
    fs::create_directories(db.parent_path());
    std::ofstream(db.string()) << "a file";
    LogCapture log;
    EXPECT_TRUE(PrepareLocalRun(db));
    EXPECT_TRUE(log.Has("rpm dbpath " + db.string() + " exists"));
    fs::remove(db);
}

TEST_F(RpmExecTest, RunOutlastingTheTimeLimitIsStopped) {
    FakePrograms fakes;
    fakes.Add("rpm", "exec sleep 60\n");
    RpmExec::SetTimeLimit(std::chrono::milliseconds(300));
    LogCapture log;
    EXPECT_FALSE(RpmRemove(kAppId, false).Run());
    EXPECT_EQ(RpmQuery(kAppId, false).GetInstallLocation(), std::nullopt);
    EXPECT_EQ(log.LinesWith("rpm did not end within 300 ms, stopped").size(), 2u);
}

// rpm's output is read to its end while it runs: much output on standard error does not
// stall a query, and lines written just before rpm ends are not lost.
TEST_F(RpmExecTest, OutputIsReadToItsEnd) {
    FakePrograms fakes;
    fakes.Add("rpm",
              "head -c 300000 /dev/zero | tr '\\0' x >&2\necho >&2\n"
              "printf '/opt/a\\n/other\\n'\nprintf 'bad \\377 byte\\nlast words' >&2\n");
    LogCapture log;
    EXPECT_EQ(RpmQuery(kAppId, false).GetInstallLocation(), fs::path("/opt/a"));
    EXPECT_TRUE(RpmInstall("/tmp/p.rpm", "/opt/x", false).Run());
    EXPECT_TRUE(log.Has("o-> /other"));
    EXPECT_TRUE(log.Has("e-> bad . byte"));
    EXPECT_TRUE(log.Has("e-> last words"));
}

// A package script that reads its input finds it closed instead of waiting for ever.
TEST_F(RpmExecTest, RunsGetNoInput) {
    FakePrograms fakes;
    fakes.Add("rpm", "cat >/dev/null\necho /opt/after-input\n");
    LogCapture log;
    EXPECT_EQ(RpmQuery(kAppId, false).GetInstallLocation(), fs::path("/opt/after-input"));
    EXPECT_FALSE(log.Has("did not end"));
}

}  // namespace
}  // namespace ovra::zenkard
