#include "libs/installer/implementation/stages/app_kind.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "base/files/test_temp_folder.h"
#include "libs/installer/implementation/stages/classic_path_locale.h"

namespace ovra::zenkard {
namespace {

// A fake application: records its arguments, then runs `body`.
boost::filesystem::path FakeApp(const ovra::test::TempFolder& folder, const std::string& name,
                                const std::string& body) {
    const boost::filesystem::path path = folder.Write(
        name, "#!/bin/sh\necho \"$@\" > \"$0.args\"\necho $$ > \"$0.pid\"\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

const boost::posix_time::time_duration kShortLimit = boost::posix_time::milliseconds(300);

TEST(GetKindTest, ReadsTheKindFromTheExitCode) {
    ovra::test::TempFolder folder;
    struct Case {
        std::string body;
        std::optional<InstallerTarget> kind;
    };
    const Case cases[] = {
        {"exit 0", InstallerTarget::KvetAdmin},
        {"exit 1", InstallerTarget::KvetAdminOperator},
        {"exit 7", std::nullopt},
        {"kill -TERM $$", std::nullopt},
        {"exec sleep 30", std::nullopt},  // never answers
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "app" + std::to_string(n++);
        const boost::filesystem::path app = FakeApp(folder, name, c.body);
        EXPECT_EQ(GetKind(app, kShortLimit), c.kind) << c.body;
        EXPECT_EQ(folder.Read(name + ".args"), "--target\n") << c.body;
    }
}

// Whether the process has ended: gone, or dead and waiting to be reaped (the query's own
// child by the signal thread, which collects it after the query has seen it end; another by
// whoever inherited it). The end of a killed process follows its SIGKILL closely, not at
// once: on a busy machine it is awaited for as long as a minute.
bool HasEnded(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The query is ended whole: also what the application started itself (a script that waits
// on a program of its own) does not outlive it.
TEST(GetKindTest, KillsAnApplicationThatDoesNotAnswerWithEverythingItStarted) {
    ovra::test::TempFolder folder;
    const struct {
        const char* name;
        const char* body;
        bool startsChild;
    } cases[] = {
        {"hangs", "exec sleep 30", false},
        {"starts", "sleep 3600 &\necho $! > \"$0.child\"\nwait", true},
    };
    // Long enough for the script to note its process and its child on a busy machine.
    const boost::posix_time::time_duration limit = boost::posix_time::seconds(5);
    for (const auto& c : cases) {
        const boost::filesystem::path app = FakeApp(folder, c.name, c.body);
        EXPECT_FALSE(GetKind(app, limit).has_value()) << c.name;
        const std::string script = folder.Read(std::string(c.name) + ".pid");
        ASSERT_FALSE(script.empty()) << "the script did not start in time";
        EXPECT_TRUE(HasEnded(std::stoi(script))) << c.name;
        if (!c.startsChild) continue;
        const std::string noted = folder.Read(std::string(c.name) + ".child");
        ASSERT_FALSE(noted.empty()) << "the script did not start its child in time";
        const pid_t child = std::stoi(noted);
        const bool ended = HasEnded(child);
        EXPECT_TRUE(ended) << c.name;
        if (!ended) ::kill(child, SIGKILL);
    }
}

// Only the file itself runs: one the kernel cannot execute (no "#!" line, empty) is not
// handed to a shell, and the query fails instead of reading a shell's exit code.
TEST(GetKindTest, AnExecutableWithoutAnInterpreterLineFailsTheQuery) {
    ovra::test::TempFolder folder;
    for (const std::string content : {"exit 0\n", ""}) {
        const boost::filesystem::path app = folder.Write("plain", content);
        ::chmod(app.c_str(), 0755);
        EXPECT_THROW(GetKind(app, kShortLimit), std::exception) << content;
    }
}

TEST(GetKindTest, AsksAnApplicationUnderANonAsciiFolderWhateverTheLocale) {
    ovra::test::TempFolder folder;
    folder.MakeDir(testing::kOddName);
    const boost::filesystem::path app =
        FakeApp(folder, std::string(testing::kOddName) + "/app", "exit 1");
    testing::ClassicPathLocale classic;
    ASSERT_TRUE(classic.ConversionFails(app));
    EXPECT_EQ(GetKind(app, kShortLimit), InstallerTarget::KvetAdminOperator);
}

TEST(CheckAppKindSuitableTest, ComparesTheKindWithTheNeed) {
    ovra::test::TempFolder folder;
    using R = CheckAppKindSuitable::Result;
    struct Case {
        std::string body;
        InstallerTarget need;
        R expected;
    };
    const Case cases[] = {
        {"exit 0", InstallerTarget::KvetAdmin, R::SUITABLE},
        {"exit 1", InstallerTarget::KvetAdmin, R::SUITABLE},
        {"exit 0", InstallerTarget::KvetAdminOperator, R::NOT_SUITABLE},
        {"exit 1", InstallerTarget::KvetAdminOperator, R::SUITABLE},
        {"exec sleep 30", InstallerTarget::KvetAdmin, R::NOT_SUITABLE},
        {"exec sleep 30", InstallerTarget::KvetAdminOperator, R::FAILED},
        {"exit 9", InstallerTarget::KvetAdminOperator, R::FAILED},
    };
    int n = 0;
    for (const Case& c : cases) {
        const boost::filesystem::path app = FakeApp(folder, "app" + std::to_string(n++), c.body);
        PipelineContext context;
        context.target = c.need;
        context.executable_paths = ExecutablePaths{app, app};
        EXPECT_EQ(CheckAppKindSuitable(context, kShortLimit).Do(), c.expected) << c.body;
    }
}

TEST(KindQueryLimitTest, IsTenSeconds) { EXPECT_EQ(kKindQueryLimit.total_seconds(), 10); }

}  // namespace
}  // namespace ovra::zenkard
