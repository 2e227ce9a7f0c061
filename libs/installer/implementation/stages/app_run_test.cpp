/*
 * Exercises launcher selection and RunApp, mostly with a recording program that is really started.
 * That program notes the arguments and environment it receives, and the test compares these with
 * what was passed in and with variables set around the launch. The failing paths follow: no
 * launcher, a launcher that yields nothing, and a program that does not exist. The application's
 * identifier is checked here as well.
 */
#include "libs/installer/implementation/stages/app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "libs/installer/implementation/stages/app_identifier.h"
#include "libs/installer/implementation/stages/recording_app_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;
using testing::RecordingApp;
using testing::ScopedEnv;

// The value is text for every kind: a bool is passed as "true" or "false".
OptionMeta Option(const wchar_t* name, const wchar_t* value, int kind) {
    OptionMeta option;
    option.name = name;
    option.value = value;
    option.kind = kind;
    option.hasValue = true;
    return option;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SelectSelfUpdateAppLauncherTest, NoneWithoutATemporaryFolder) {
    EXPECT_EQ(SelectSelfUpdateAppLauncher().Do({}), nullptr);
}

TEST(GetAppIdentifierTest, NamesTheApplicationForTheDeployQuerier) {
    EXPECT_EQ(GetAppIdentifier().Do(), "kvetadmin");
}

TEST(RunAppTest, StartsWithTheArgumentsAndAFilteredEnvironment) {
    ovra::test::TempFolder folder;
    // The variables are set before the launch because the child's environment is made from this
    // process's own.
    ScopedEnv appImage("APPIMAGE", std::string("/tmp/KvetAdminInstaller.AppImage"));
    ScopedEnv preload("LD_PRELOAD", std::string(""));
    // Here "LD_PRELOAD=" stands inside the value. The loop at the end accepts no line containing
    // that text, so this whole entry has to be dropped too, while APPIMAGE_EXTRA stays:
    // "APPIMAGE=" does not occur in it.
    ScopedEnv mentionsPreload("OVRA_RUN_APP_NOTE", std::string("LD_PRELOAD=x"));
    ScopedEnv similar("APPIMAGE_EXTRA", std::string("kept"));
    ScopedEnv plain("OVRA_RUN_APP_PLAIN", std::string("kept"));
    ScopedEnv tmpdir("TMPDIR", std::string("/tmp/refused"));
    // The run's temporary folder, which an installer program it starts gets as its own.
    const std::string runs = folder.str();

    const std::vector<OptionMeta> args = {Option(L"guid", L"a b", OptionMeta::WideString),
                                          Option(L"just_run", L"false", OptionMeta::Bool),
                                          Option(L"portable", L"true", OptionMeta::Bool)};
    struct Case {
        const char* name;
        std::unique_ptr<app_launcher::AppLauncher> launcher;
        std::string tmpdir;  // the TMPDIR it gets
    };
    Case cases[] = {{"app", SelectAppLauncher().Do(), "/tmp/refused"},
                    {"maintenance", SelectSelfUpdateAppLauncher().Do(runs), runs}};
    for (Case& c : cases) {
        ASSERT_NE(c.launcher, nullptr) << c.name;
        RecordingApp app(folder, c.name);
        EXPECT_TRUE(RunApp().Do(c.launcher, app.Path(), args)) << c.name;
        ASSERT_TRUE(app.WaitUntilStarted()) << c.name;
        EXPECT_EQ(app.Args(),
                  (std::vector<std::string>{"--guid", "a b", "--no-just_run", "--portable"}));
        const std::vector<std::string> env = app.Env();
        EXPECT_TRUE(Contains(env, "OVRA_RUN_APP_PLAIN=kept")) << c.name;
        EXPECT_TRUE(Contains(env, "APPIMAGE_EXTRA=kept")) << c.name;
        // Exactly one entry: for the maintenance launcher the folder must replace the inherited
        // "/tmp/refused", not stand beside it as a second TMPDIR.
        EXPECT_EQ(
            std::count_if(env.begin(), env.end(),
                          [](const std::string& line) { return line.starts_with("TMPDIR="); }),
            1)
            << c.name;
        EXPECT_TRUE(Contains(env, "TMPDIR=" + c.tmpdir)) << c.name;
        for (const std::string& line : env) {
            EXPECT_EQ(line.find("APPIMAGE="), std::string::npos) << line;
            EXPECT_EQ(line.find("LD_PRELOAD="), std::string::npos) << line;
        }
    }
}

// A launcher that never starts anything.
class RefusingLauncher : public app_launcher::AppLauncher {
public:
    // A null handler is how RunApp learns that nothing was started.
    std::unique_ptr<app_launcher::AppLauncherHandler> Launch(
        const boost::filesystem::path&, const std::vector<OptionMeta>&,
        const app_launcher::EnvModifierPolicy&) override {
        return nullptr;
    }
};

TEST(RunAppTest, FailsWithoutALauncherOrAStartedProgram) {
    struct Case {
        std::unique_ptr<app_launcher::AppLauncher> launcher;
        std::string error;
    };
    Case cases[] = {{nullptr, "App launcher not set"},
                    {std::make_unique<RefusingLauncher>(), "Unable to start application"}};
    for (Case& c : cases) {
        // A new capture for each case, made before the call, so the count of one covers this
        // launch alone.
        LogCapture log;
        EXPECT_FALSE(RunApp().Do(c.launcher, "/bin/true", {})) << c.error;
        const std::vector<std::string> lines = log.LinesWith(c.error);
        // Stops here on an empty result, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << c.error;
        EXPECT_NE(lines[0].find("ERROR"), std::string::npos) << lines[0];
    }
}

TEST(RunAppTest, AProgramThatCannotBeExecutedThrows) {
    ovra::test::TempFolder folder;
    std::unique_ptr<app_launcher::AppLauncher> launcher = SelectAppLauncher().Do();
    // The exception passes through RunApp to its caller; a program that cannot be executed is not
    // reported as false.
    EXPECT_ANY_THROW(RunApp().Do(launcher, folder / "missing", {}));
}

}  // namespace
}  // namespace ovra::zenkard
