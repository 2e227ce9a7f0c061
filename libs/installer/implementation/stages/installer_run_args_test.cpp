/*
 * Checks how a maintenance run's mode, command line and temporary files are derived from the
 * caller's options. The early tests run each stage alone on a hand-filled context and look at the
 * rendered words or at the sizes of the two cleanup lists. The last one chains both stages with
 * the launcher selection and starts a recording program, so it sees the arguments and environment
 * that really arrive.
 */
#include "libs/installer/implementation/stages/installer_run_args.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "installer/platform/app_launcher.h"
#include "libs/installer/implementation/stages/app_run.h"
#include "libs/installer/implementation/stages/recording_app_test_support.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using Words = std::vector<std::wstring>;

TEST(HandleOldMaintenanceArgsTest, ChoosesTheModeByTheCallersGeneration) {
    struct Case {
        InstallerModeVersion version;
        InstallerMode mode;
        bool handOver;
    };
    // Version 7 stands for any value other than Legacy: the stage tests only for inequality with
    // Legacy, so unknown versions take the self-update branch too.
    const Case cases[] = {
        {InstallerModeVersion::Legacy, InstallerMode::DO_UPDATE, true},
        {InstallerModeVersion::Current, InstallerMode::SELF_UPDATE, false},
        {static_cast<InstallerModeVersion>(7), InstallerMode::SELF_UPDATE, false},
    };
    for (const Case& c : cases) {
        PipelineContext context;
        context.installer_mode_version = c.version;
        HandleOldMaintenanceArgs(context).Do();
        EXPECT_EQ(context.maintenance_mode, c.mode) << static_cast<int>(c.version);
        EXPECT_EQ(context.hand_over_temp_files, c.handOver) << static_cast<int>(c.version);
    }
}

TEST(SetupInstallerArgsTest, PassesTheInstallersOptionsInMaintenanceMode) {
    testing::PipelineTestContext test;
    InstallerProgramOptionsData& options = test.shell.options;
    options.debug.value = true;
    options.config.value = L"/etc/c.json";
    options.target.value = InstallerTarget::KvetAdminOperator;
    options.log_file.value = L"/tmp/l.log";
    options.install_path.value = L"/opt/Korvel Company Ltd/KvetAdmin";
    // These three options are set so that their absence from the expected words proves they are
    // dropped.
    options.archive_file.value = L"/tmp/a.tar.gz";
    options.installer_archive_file.value = L"/tmp/i.tar.gz";
    options.unprivileged.value = true;
    options.cur_version.value = L"1.2.3.4";
    // The mode and the version start with values that differ from the expected ones, so the words
    // 4 and 1 below can only come from the stage's overrides.
    options.mode.value = InstallerMode::ASK_UPDATE;
    options.installer_mode_version.value = InstallerModeVersion::Legacy;
    options.app_version.value = L"5.6.7.8";
    options.guid.value = L"g";
    PipelineContext context;
    context.maintenance_mode = InstallerMode::DO_UPDATE;

    testing::LogCapture log;
    SetupInstallerArgs(test.context, context).Do();
    // The list has 22 entries, yet only ten options appear below, as 19 words: entries without a
    // value stay in the list and render to nothing.
    EXPECT_EQ(context.run_args.size(), 22u);
    EXPECT_EQ(app_launcher::RenderCommandLine(context.run_args),
              (Words{L"--debug", L"--config", L"/etc/c.json", L"--target", L"1", L"--log_file",
                     L"/tmp/l.log", L"--install_path", L"/opt/Korvel Company Ltd/KvetAdmin",
                     L"--cur_version", L"1.2.3.4", L"--mode", L"4", L"--installer_mode_version",
                     L"1", L"--app_version", L"5.6.7.8", L"--guid", L"g"}));
    EXPECT_TRUE(log.Has("Will run maintenance mode DO_UPDATE"));
    // The run's own options are untouched.
    EXPECT_TRUE(options.archive_file.IsSet());
    EXPECT_EQ(options.mode.value, InstallerMode::ASK_UPDATE);
}

TEST(SetupInstallerArgsTest, SuicideFollowsTheHandOver) {
    struct Case {
        std::optional<bool> given;
        bool handOver;
        std::optional<std::wstring> word;
    };
    // With a hand-over, a missing choice becomes --suicide and an explicit false stays as
    // --no-suicide. Without one, all three inputs end with no word at all.
    const Case cases[] = {
        {std::nullopt, true, L"--suicide"}, {false, true, L"--no-suicide"},
        {true, true, L"--suicide"},         {std::nullopt, false, std::nullopt},
        {true, false, std::nullopt},        {false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        testing::PipelineTestContext test;
        test.shell.options.suicide.value = c.given;
        PipelineContext context;
        context.maintenance_mode = InstallerMode::SELF_UPDATE;
        context.hand_over_temp_files = c.handOver;
        SetupInstallerArgs(test.context, context).Do();
        const Words words = app_launcher::RenderCommandLine(context.run_args);
        // Matching on the bare substring finds both --suicide and --no-suicide, so an empty result
        // rules out either form.
        const auto suicide = std::find_if(words.begin(), words.end(), [](const std::wstring& w) {
            return w.find(L"suicide") != std::wstring::npos;
        });
        const std::optional<std::wstring> found =
            suicide == words.end() ? std::nullopt : std::optional<std::wstring>(*suicide);
        EXPECT_EQ(found, c.word) << c.given.value_or(-1) << " " << c.handOver;
        EXPECT_EQ(std::count(words.begin(), words.end(), L"--mode"), 1);
        // The value must come directly after its option. With --suicide first, --mode is at index
        // 1 and 3 at index 2, a difference of 1; without it they are at 0 and 1.
        EXPECT_EQ(std::find(words.begin(), words.end(), L"3") -
                      std::find(words.begin(), words.end(), L"--mode"),
                  1);
    }
}

TEST(SetupInstallerArgsTest, HandsTheTemporaryFilesOverToTheMaintenanceRun) {
    for (const bool handOver : {true, false}) {
        testing::PipelineTestContext test;
        test.context.tempCleanup.Add("/tmp/ovra-never-made-a");
        test.context.tempCleanup.Add("/tmp/ovra-never-made-b");
        PipelineContext context;
        context.maintenance_mode = InstallerMode::DO_UPDATE;
        context.hand_over_temp_files = handOver;
        SetupInstallerArgs(test.context, context).Do();
        // The entries are moved, not copied: the sizes are 2 and 0 after a hand-over, and 0 and 2
        // without one.
        EXPECT_EQ(context.launch_cleanup.Size(), handOver ? 2u : 0u) << handOver;
        EXPECT_EQ(test.context.tempCleanup.Size(), handOver ? 0u : 2u) << handOver;
        // Which list holds the names depends on handOver, so both are disarmed.
        test.context.tempCleanup.Disarm();
        context.launch_cleanup.Disarm();
    }
}

// Started with the options, and with the temporary folder the run uses as its TMPDIR: here
// not the TMPDIR given, which others may write.
TEST(SetupInstallerArgsTest, TheMaintenanceRunIsStartedWithThemInTheRunsTemporaryFolder) {
    ovra::test::TempFolder folder;
    testing::RecordingApp installer(folder, "maintenance");
    const boost::filesystem::path open = folder.MakeDir("open");
    // An explicit chmod is not narrowed by the umask, so others really can write to the folder.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // Set before the context exists, so the open folder is already the TMPDIR when the run's
    // temporary folder is chosen.
    testing::ScopedEnv tmpdir("TMPDIR", open.string());
    testing::PipelineTestContext test;
    test.shell.options.unprivileged.value = true;
    test.shell.options.install_path.value = L"/opt/x y";
    PipelineContext context;
    // The context is left at its defaults, which take the Legacy branch: hence --mode 4 and
    // --suicide in the expected arguments.
    HandleOldMaintenanceArgs(context).Do();
    SetupInstallerArgs(test.context, context).Do();
    // The launcher is given the run's own temporary folder, and the checks on TMPDIR below show
    // that this path reaches the started program.
    context.app_launcher = SelectSelfUpdateAppLauncher().Do(context.temp_folder.Get());
    ASSERT_TRUE(RunApp().Do(context.app_launcher, installer.Path(), context.run_args));
    // The program runs as a separate process, so its recorded arguments and environment are read
    // only after it has reported its start.
    ASSERT_TRUE(installer.WaitUntilStarted());
    EXPECT_EQ(installer.Args(),
              (std::vector<std::string>{"--suicide", "--install_path", "/opt/x y", "--mode", "4",
                                        "--installer_mode_version", "1"}));
    const boost::filesystem::path& used = context.temp_folder.Get();
    ASSERT_FALSE(used.empty());
    EXPECT_NE(used, open);
    // Collects each TMPDIR entry instead of stopping at the first, so an inherited one left beside
    // the new one would fail the comparison.
    std::vector<std::string> given;
    for (const std::string& line : installer.Env()) {
        if (line.starts_with("TMPDIR=")) given.push_back(line);
    }
    EXPECT_EQ(given, std::vector<std::string>{"TMPDIR=" + used.string()});
}

}  // namespace
}  // namespace ovra::zenkard
