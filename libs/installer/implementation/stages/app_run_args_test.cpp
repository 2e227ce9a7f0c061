/*
 * Checks the command lines that the three run-argument stages build, in two steps. A table test
 * sets installer options, runs one stage and compares both the number of entries left in run_args
 * and the words they render to. A second test hands the portable copy's list to a program that is
 * really launched and compares the arguments that arrived there.
 */
#include "libs/installer/implementation/stages/app_run_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/recording_app_test_support.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using Words = std::vector<std::wstring>;

// Every common option set, each to a value that shows how it is written.
void SetAllCommon(InstallerProgramOptionsData& options) {
    options.guid.value = L"g 1";
    options.connect.value = 7;
    options.role.value = XQConnectionSide::Operator;
    options.sid.value = L"secret";
    options.server_type.value = ServerType::Test;
    options.just_run.value = false;
    options.sess_id.value = -3;
    options.service.value = L"svc";
}

// The order is that of the rendered option list, not of the assignments above: sess_id is set
// after just_run yet written before it. Enumerators appear as numbers, and a bool given as false
// becomes one word with "no-", without a value.
const Words kAllCommonWords = {L"--guid",        L"g 1",       L"--connect", L"7",
                               L"--role",        L"1",         L"--sid",     L"secret",
                               L"--server_type", L"1",         L"--sess_id", L"-3",
                               L"--no-just_run", L"--service", L"svc"};

Words Join(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum class Stage { App, Portable, Updated };

bool RunStage(Stage stage, InstallerAppContext& app, PipelineContext& context) {
    switch (stage) {
        case Stage::App:
            return SetupAppRunArgs(app, context).Do();
        case Stage::Portable:
            return SetupPortableAppRunArgs(app, context).Do();
        case Stage::Updated:
            return SetupUpdatedAppRunArgs(app, context).Do();
    }
    // Reached only for a value outside the enumerators; the caller's EXPECT_TRUE then fails.
    return false;
}

TEST(AppRunArgsTest, BuildsTheApplicationsCommandLine) {
    const Words portable = {L"--no_update", L"--portable", L"--suicide"};
    const Words updated = {L"--no_update", L"--multi_start", L"--force_set_double_start"};
    struct Case {
        const char* name;
        std::function<void(InstallerProgramOptionsData&)> options;
        Stage stage;
        std::size_t entries;
        Words words;
    };
    const auto none = [](InstallerProgramOptionsData&) {};
    const auto justRun = [](InstallerProgramOptionsData& o) { o.just_run.value = true; };
    // Installer-only options never reach the application.
    const auto installerOnly = [](InstallerProgramOptionsData& o) {
        o.install_path.value = L"/opt/x";
        // The application has an option of this name too, yet the portable case still expects
        // plain "--suicide": its value comes from the stage, not from here.
        o.suicide.value = false;
        o.debug.value = true;
        o.target.value = InstallerTarget::KvetAdminOperator;
    };
    // Entries count options with and without a value, while words come only from those with one:
    // 50 is the 8 common entries plus 42 of the application's own list, yet with nothing given the
    // portable copy gets just 3 words.
    const Case cases[] = {
        {"app, nothing given", none, Stage::App, 8, {}},
        {"portable, nothing given", none, Stage::Portable, 50, portable},
        {"updated, nothing given", none, Stage::Updated, 50, updated},
        {"app, all common", SetAllCommon, Stage::App, 8, kAllCommonWords},
        {"portable, all common", SetAllCommon, Stage::Portable, 50,
         Join(kAllCommonWords, portable)},
        {"updated, all common", SetAllCommon, Stage::Updated, 50, Join(kAllCommonWords, updated)},
        {"app, just_run", justRun, Stage::App, 8, {L"--just_run"}},
        {"portable, installer options", installerOnly, Stage::Portable, 50, portable},
        {"app, installer options", installerOnly, Stage::App, 8, {}},
    };
    for (const Case& c : cases) {
        testing::PipelineTestContext test;
        c.options(test.shell.options);
        PipelineContext context;
        // Appending to these three would give 11 entries instead of 8 in the first case.
        context.run_args = std::vector<OptionMeta>(3);  // replaced as a whole
        EXPECT_TRUE(RunStage(c.stage, test.context, context)) << c.name;
        EXPECT_EQ(context.run_args.size(), c.entries) << c.name;
        EXPECT_EQ(app_launcher::RenderCommandLine(context.run_args), c.words) << c.name;
    }
}

TEST(AppRunArgsTest, ThePortableCopyIsStartedWithThem) {
    ovra::test::TempFolder folder;
    testing::RecordingApp app(folder, "KvetAdmin");
    testing::PipelineTestContext test;
    test.shell.options.guid.value = L"g 1";
    test.shell.options.just_run.value = false;
    PipelineContext context;
    ASSERT_TRUE(SetupPortableAppRunArgs(test.context, context).Do());
    context.app_launcher = SelectAppLauncher().Do();
    ASSERT_TRUE(RunApp().Do(context.app_launcher, app.Path(), context.run_args));
    // RunApp does not wait for the program, so its arguments can be read only after it has
    // started.
    ASSERT_TRUE(app.WaitUntilStarted());
    EXPECT_EQ(app.Args(), (std::vector<std::string>{"--guid", "g 1", "--no-just_run", "--no_update",
                                                    "--portable", "--suicide"}));
}

}  // namespace
}  // namespace ovra::zenkard
