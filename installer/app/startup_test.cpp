/*
 * Pins the values that start-up hands to the shells and the log, and checks its helpers one by one
 * without running MainImpl. The tests share no state and open no window.
 */
#include "installer/app/startup.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/config/config.h"

namespace ovra::zenkard {
namespace {

TEST(StartupTest, VersionIsTheProjectVersion) {
    // The empty wide literal joins the macro's narrow text and makes the whole literal wide.
    EXPECT_EQ(kInstallerVersion.ToString(), L"" OVRA_INSTALLER_VERSION);
    EXPECT_EQ(kInstallerVersion.ToString(), L"22.7248.45.0");
}

TEST(StartupTest, LogFilePrefixIsTheStartTimeAndTheApplicationName) {
    const std::wstring prefix = MakeLogFilePrefix();
    EXPECT_TRUE(std::regex_match(prefix, std::wregex(L"[0-2][0-9]-[0-5][0-9]-[0-6][0-9]_"
                                                     L"KvetAdminInstaller")))
        << std::string(prefix.begin(), prefix.end());
}

TEST(StartupTest, WindowModes) {
    const struct {
        int mode;
        bool window;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false},  {4, true},
                 {5, false}, {6, true}, {7, false}, {-1, false}, {38, false}};
    // The mask 0x52 has bits 1, 4 and 6 set. The case 38 needs the range check before the shift: a
    // processor that takes shift counts modulo 32 would read bit 6 and report a window.
    for (const auto& c : cases) {
        EXPECT_EQ(IsWindowMode(static_cast<InstallerMode>(c.mode)), c.window) << c.mode;
    }
}

TEST(StartupTest, ApplicationInfo) {
    GuiApplicationCreateInfo info{};
    // Starts from the other mode, so the Polling expected below can only come from
    // FillApplicationInfo.
    info.gui.eventHandlingMode = GuiApplicationConfiguration::Waiting;
    FillApplicationInfo(info);
    EXPECT_EQ(info.version, (ApplicationVersion{22, 7248, 45, 0}));
    EXPECT_EQ(info.revision, L"r15457.fb7a0be8f");
    EXPECT_EQ(info.applicationName, "KvetAdminInstaller");
    EXPECT_EQ(info.window.title, "Установка KvetAdmin");
    EXPECT_EQ(info.window.width, 800);
    EXPECT_EQ(info.window.height, 700);
    EXPECT_TRUE(info.window.vsync);
    EXPECT_FALSE(info.window.secondWindow);
    EXPECT_FALSE(info.window.forcedRenderingType);
    EXPECT_FALSE(info.window.forcedWindowBackendType);
    EXPECT_EQ(info.gui.eventHandlingMode, GuiApplicationConfiguration::Polling);
}

TEST(StartupTest, ToUtf8NarrowsThroughTheFileSystemConversion) {
    EXPECT_EQ(ToUtf8(nullptr), "");
    EXPECT_EQ(ToUtf8(L""), "");
    EXPECT_EQ(ToUtf8(L"KvetAdminInstaller.conf"), "KvetAdminInstaller.conf");
    // Holds only where the path conversion yields the same bytes as this narrow literal.
    EXPECT_EQ(ToUtf8(L"Установщик"), "Установщик");
}

}  // namespace
}  // namespace ovra::zenkard
