#include "libs/installer/implementation/stages/app_kind.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/files/test_temp_folder.h"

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

TEST(GetKindTest, KillsAnApplicationThatDoesNotAnswer) {
    ovra::test::TempFolder folder;
    const boost::filesystem::path app = FakeApp(folder, "hangs", "exec sleep 30");
    EXPECT_FALSE(GetKind(app, kShortLimit).has_value());
    const pid_t pid = std::stoi(folder.Read("hangs.pid"));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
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
