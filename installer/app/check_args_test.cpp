/*
 * Runs CheckArgs on option sets built in memory and compares its result, the options it completed
 * and the lines it logged, then feeds file names to FindGuidAndService. In the first test a table
 * holds one row per situation: the row's function fills fresh options, the check changes them in
 * place, and the loop compares them with the row. The options must be filled and the log capture
 * opened before the check runs. Two further tests look at the archive, guid and service options,
 * which the rows do not cover.
 */
#include "installer/app/check_args.h"

#include <gtest/gtest.h>

#include <functional>

#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;

// The tag carried by the check's own log lines. LinesWith picks lines by it, so output from other
// places does not change the count compared below.
constexpr const char* kSite = "<zenkard::CheckArgs> ";

// One situation and its expected outcome. The mode is the one expected after the check, which can
// differ from the one given: the old maintenance row gives DO_UPDATE and expects ASK_UPDATE.
struct Case {
    const char* name;
    std::function<void(InstallerProgramOptionsData&)> given;
    bool result;
    InstallerMode mode;
    // Empty means that the option must stay unset, which is not the same as false: full install
    // expects empty, the portable row expects its given false.
    std::optional<bool> unprivileged;
    std::vector<std::string> lines;  // the check's lines in order, level text included
};

TEST(CheckArgsTest, RulesByMode) {
    const auto none = [](InstallerProgramOptionsData&) {};
    // The returned function holds its own copy of the mode, because it is called from the loop
    // long after this call has ended.
    const auto mode = [](InstallerMode m) {
        return [m](InstallerProgramOptionsData& o) { o.mode.value = m; };
    };
    const Case cases[] = {
        {"no options",
         none,
         true,
         InstallerMode::PORTABLE,
         true,
         {"INFO    <zenkard::CheckArgs> Forcing --unprivileged"}},
        {"portable keeps a given false",
         [](InstallerProgramOptionsData& o) {
             o.mode.value = InstallerMode::PORTABLE;
             // A given value wins in portable mode. Without one, as in the row above, the check
             // sets true and logs that it did.
             o.unprivileged.value = false;
         },
         true,
         InstallerMode::PORTABLE,
         false,
         {}},
        {"full install",
         mode(InstallerMode::FULL_INSTALL),
         true,
         InstallerMode::FULL_INSTALL,
         std::nullopt,
         {}},
        {"check update forces unprivileged and wants the current version",
         [](InstallerProgramOptionsData& o) {
             o.mode.value = InstallerMode::CHECK_UPDATE;
             // The same false as in the portable row, but this mode overrides it: the row expects
             // true and the forcing line.
             o.unprivileged.value = false;
         },
         false,
         InstallerMode::CHECK_UPDATE,
         true,
         {"INFO    <zenkard::CheckArgs> Forcing --unprivileged",
          "ERROR   <zenkard::CheckArgs> Current version not set!"}},
        {"self update reports both missing values",
         mode(InstallerMode::SELF_UPDATE),
         false,
         InstallerMode::SELF_UPDATE,
         true,
         {"INFO    <zenkard::CheckArgs> Forcing --unprivileged",
          "ERROR   <zenkard::CheckArgs> Install path not set!",
          "ERROR   <zenkard::CheckArgs> Target not set!"}},
        {"old maintenance update becomes the update offer",
         mode(InstallerMode::DO_UPDATE),
         false,
         InstallerMode::ASK_UPDATE,
         true,
         {"WARNING <zenkard::CheckArgs> Update from old maintenance detected!",
          "INFO    <zenkard::CheckArgs> Forcing --unprivileged",
          "ERROR   <zenkard::CheckArgs> Install path not set!",
          "ERROR   <zenkard::CheckArgs> Target not set!"}},
        {"current maintenance update stays",
         [](InstallerProgramOptionsData& o) {
             o.mode.value = InstallerMode::DO_UPDATE;
             // This value separates the row from the old maintenance one. With it DO_UPDATE stays
             // as it is and unprivileged is not forced; without it the mode becomes ASK_UPDATE.
             o.installer_mode_version.value = InstallerModeVersion::Current;
             o.install_path.value = L"/opt";
             o.target.value = InstallerTarget::KvetAdmin;
         },
         true,
         InstallerMode::DO_UPDATE,
         std::nullopt,
         {}},
        {"launcher wants a role",
         mode(InstallerMode::LAUNCHER),
         false,
         InstallerMode::LAUNCHER,
         true,
         {"ERROR   <zenkard::CheckArgs> Role not set!",
          "INFO    <zenkard::CheckArgs> Forcing --unprivileged"}},
        {"ask update with what it needs",
         [](InstallerProgramOptionsData& o) {
             o.mode.value = InstallerMode::ASK_UPDATE;
             // Path and target are the two values reported as missing when an old maintenance
             // update turns into this mode. With both set, only the forcing line remains.
             o.install_path.value = L"/opt";
             o.target.value = InstallerTarget::KvetAdmin;
         },
         true,
         InstallerMode::ASK_UPDATE,
         true,
         {"INFO    <zenkard::CheckArgs> Forcing --unprivileged"}},
        {"unknown mode",
         mode(static_cast<InstallerMode>(7)),
         false,
         static_cast<InstallerMode>(7),
         std::nullopt,
         {"ERROR   <zenkard::CheckArgs> Unknown mode 7!!!"}},
        {"negative mode",
         mode(static_cast<InstallerMode>(-1)),
         false,
         static_cast<InstallerMode>(-1),
         std::nullopt,
         {"ERROR   <zenkard::CheckArgs> Unknown mode -1!!!"}},
    };
    for (const Case& c : cases) {
        InstallerProgramOptionsData options;
        options.guid.value = L"given";  // keeps the executable's name out of this test
        c.given(options);
        // A new capture for each row, so that lines logged for one row are not counted in the
        // next.
        LogCapture capture;
        EXPECT_EQ(CheckArgs(options), c.result) << c.name;
        // An unknown mode must come back unchanged: the rows with 7 and -1 expect the same number
        // they gave.
        EXPECT_EQ(options.mode.value, c.mode) << c.name;
        // Checks only that some version is present after the check, not which one.
        EXPECT_TRUE(options.installer_mode_version.value) << c.name;
        EXPECT_EQ(options.unprivileged.value, c.unprivileged) << c.name;
        const std::vector<std::string> lines = capture.LinesWith(kSite);
        // Must stop the test on a difference, since the loop below uses the index of a captured
        // line to read the row's list.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        // Position matters: the launcher row expects its role error before the forcing line, the
        // check update row expects the forcing line first.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << c.name << ": " << lines[i];
        }
    }
}

// With both archives given, the installer archive replaces the general one: /old.tar.gz becomes
// /new.tar.gz, and the change is logged.
TEST(CheckArgsTest, SelfUpdateTakesTheInstallerArchive) {
    InstallerProgramOptionsData options;
    options.guid.value = L"given";
    options.mode.value = InstallerMode::SELF_UPDATE;
    options.install_path.value = L"/opt";
    options.target.value = InstallerTarget::KvetAdminInstaller;
    options.archive_file.value = L"/old.tar.gz";
    options.installer_archive_file.value = L"/new.tar.gz";
    LogCapture capture;
    EXPECT_TRUE(CheckArgs(options));
    EXPECT_EQ(options.archive_file.value, L"/new.tar.gz");
    EXPECT_TRUE(capture.Has("Got installer_archive_file, setting --archive_file = /new.tar.gz"));
}

// No guid is given here, so the check turns to the program's own file name. The test therefore
// needs an executable whose name contains no guid. Full install requires no other option, so the
// check still succeeds.
TEST(CheckArgsTest, TestProgramNameHoldsNoGuid) {
    InstallerProgramOptionsData options;
    options.mode.value = InstallerMode::FULL_INSTALL;
    EXPECT_TRUE(CheckArgs(options));
    EXPECT_FALSE(options.guid.value);
    EXPECT_FALSE(options.service.value);
}

// The guid is returned with its letter case kept, and the service ends at the first character that
// is neither letter nor hyphen: "_svc.AppImage" gives "svc", while "_123" gives no service. The
// last name fails because its final group has 11 digits instead of 12.
TEST(FindGuidAndServiceTest, SearchesTheFileName) {
    const struct {
        const wchar_t* name;
        std::optional<std::wstring> guid;
        std::optional<std::wstring> service;
    } cases[] = {
        {L"KvetAdminInstaller_0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0_alpha-beta",
         L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", L"alpha-beta"},
        {L"KvetAdminInstaller_0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.AppImage",
         L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", std::nullopt},
        {L"x_0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0_123", L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
         std::nullopt},
        {L"x_0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0_svc.AppImage",
         L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", L"svc"},
        {L"KvetAdminInstaller_linux", std::nullopt, std::nullopt},
        {L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<GuidAndService> found = FindGuidAndService(c.name);
        // Stops on a mismatch, because the lines below read the expected guid, which is empty in
        // rows that expect no match.
        ASSERT_EQ(found.has_value(), c.guid.has_value());
        if (!found) continue;
        EXPECT_EQ(found->guid, *c.guid);
        // A missing service must be an empty optional; an empty string would not compare equal.
        EXPECT_EQ(found->service, c.service);
    }
}

}  // namespace
}  // namespace ovra::zenkard
