#include "installer/platform/app_launcher.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"

namespace ovra::zenkard::app_launcher {
namespace {

namespace fs = boost::filesystem;
using testing::FakePrograms;
using testing::LogCapture;
using testing::ScopedEnv;

OptionMeta Option(const wchar_t* name, const wchar_t* value, int kind, bool hasValue = true) {
    OptionMeta option;
    option.name = name;
    option.value = value;
    option.kind = kind;
    option.hasValue = hasValue;
    return option;
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The child outlives the launch: wait for the file it writes last.
bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(file);
}

TEST(AppLauncherTest, RendersOptionsAsWords) {
    const std::vector<OptionMeta> options = {
        Option(L"target", L"client", OptionMeta::WideString),
        Option(L"unprivileged", L"true", OptionMeta::Bool),
        Option(L"just_run", L"false", OptionMeta::Bool),
        Option(L"guid", L"", OptionMeta::WideString, false),
        Option(L"portable", L"yes", OptionMeta::Bool),
        Option(L"silent", L"true", OptionMeta::Bool, false),
        Option(L"name", L"", OptionMeta::WideString),
        Option(L"port", L"80", OptionMeta::Number),
    };
    EXPECT_EQ(
        RenderCommandLine(options),
        (std::vector<std::wstring>{L"--target", L"client", L"--unprivileged", L"--no-just_run",
                                   L"--no-portable", L"--name", L"", L"--port", L"80"}));
}

TEST(AppLauncherTest, EnvFilterDropsAppImageAndPreloadEntries) {
    const std::vector<std::wstring> envs = {
        L"APPIMAGE=/tmp/x.AppImage", L"HOME=/home/u", L"LD_PRELOAD=/usr/lib/a.so",
        L"NOTE=LD_PRELOAD=x",        L"OWD=/a",       L"XAPPIMAGE=1"};
    EXPECT_EQ(EnvFilter().Modify(envs), (std::vector<std::wstring>{L"HOME=/home/u", L"OWD=/a"}));
}

TEST(AppLauncherTest, StartsTheApplicationWithArgumentsAndFilteredEnvironment) {
    FakePrograms fakes;
    const fs::path report = fakes.Folder() / "report";
    const fs::path app =
        fakes.Add("app", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + report.string() +
                             ".args'\nenv > '" + report.string() + ".env'\ntouch '" +
                             report.string() + "'\n");
    ScopedEnv appImage("APPIMAGE", std::string("/tmp/x.AppImage"));
    ScopedEnv preload("LD_PRELOAD", std::string(""));
    ScopedEnv kept("OVRA_LAUNCH_TEST", std::string("kept"));

    LogCapture log;
    // Shell syntax in a value reaches the program as one plain word.
    const std::vector<OptionMeta> options = {
        Option(L"target", L"a b; touch pwned $(id)", OptionMeta::WideString),
        Option(L"unprivileged", L"true", OptionMeta::Bool)};
    std::unique_ptr<AppLauncherHandler> handler =
        CreateDetachedProcessLauncher()->Launch(app, options, EnvFilter());
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(handler->IsRunning());
    EXPECT_FALSE(handler->Wait());
    EXPECT_EQ(handler->GetExitCode(), std::nullopt);

    ASSERT_TRUE(WaitForFile(report));
    EXPECT_EQ(ReadLines(report.string() + ".args"),
              (std::vector<std::string>{"--target", "a b; touch pwned $(id)", "--unprivileged"}));
    const std::vector<std::string> env = ReadLines(report.string() + ".env");
    EXPECT_NE(std::find(env.begin(), env.end(), "OVRA_LAUNCH_TEST=kept"), env.end());
    for (const std::string& line : env) {
        EXPECT_EQ(line.find("APPIMAGE="), std::string::npos) << line;
        EXPECT_EQ(line.find("LD_PRELOAD="), std::string::npos) << line;
    }
    EXPECT_TRUE(log.Has("Run application " + app.string() +
                        " with args [ --target, a b; touch pwned $(id), --unprivileged ]"));
    EXPECT_TRUE(log.Has("OVRA_LAUNCH_TEST=kept"));
    EXPECT_FALSE(log.Has("APPIMAGE=/tmp"));
}

// Only the file itself is started, never through a shell and never a program of that name
// in the search path; a start that fails throws, so nothing counts as started.
TEST(AppLauncherTest, UnstartableProgramThrows) {
    ovra::test::TempFolder folder;
    const fs::path marker = folder / "ran";
    const fs::path headless = folder.Write("headless", "touch '" + marker.string() + "'\n");
    const fs::path empty = folder.Write("empty", "");
    for (const fs::path& file : {headless, empty}) fs::permissions(file, fs::owner_all);
    const fs::path cases[] = {"/nonexistent/app", headless, empty, "sh"};
    for (const fs::path& program : cases) {
        EXPECT_ANY_THROW(CreateDetachedProcessLauncher()->Launch(program, {}, EnvFilter()))
            << program;
    }
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace ovra::zenkard::app_launcher
