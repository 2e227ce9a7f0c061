/*
 * Checks the default install folder for the user running the tests and, when that is root, for an
 * ordinary user as well. The paths expected for an ordinary user are built from GetProgramFolder,
 * as the code does it, so they hold for any home folder.
 */
#include "libs/installer/implementation/stages/default_install_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "installer/app/platform_dirs.h"
#include "installer/app/test_programs.h"

namespace ovra::zenkard {
namespace {

TEST(GetDefaultInstallPathTest, LiesInTheProgramFolderOrUnderOpt) {
    if (::geteuid() == 0) {
        EXPECT_EQ(GetDefaultInstallPath(L"KvetAdmin"), "/opt/Korvel Company Ltd/KvetAdmin");
        // A name outside ASCII must come through the conversion from wide text unchanged.
        EXPECT_EQ(GetDefaultInstallPath(L"Квет"), "/opt/Korvel Company Ltd/Квет");
    } else {
        const auto programFolder = GetProgramFolder(*CreatePlatformDirs());
        ASSERT_TRUE(programFolder);
        EXPECT_EQ(programFolder->filename(), ".KvetAdmin");
        EXPECT_EQ(GetDefaultInstallPath(L"KvetAdmin"), (*programFolder / "KvetAdmin").string());
        EXPECT_EQ(GetDefaultInstallPath(L"Квет"), (*programFolder / "Квет").string());
    }
}

// An ordinary user never gets the folder under /opt, which only root may write.
TEST(GetDefaultInstallPathTest, OrdinaryUserGetsTheProgramFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a check as another user";
    EXPECT_TRUE(testing::AsNobody([] {
        const auto programFolder = GetProgramFolder(*CreatePlatformDirs());
        // The test of programFolder comes first: without a folder the dereference would be invalid
        // and GetDefaultInstallPath would throw.
        return programFolder &&
               GetDefaultInstallPath(L"KvetAdmin") == (*programFolder / "KvetAdmin").string();
    }));
}

}  // namespace
}  // namespace ovra::zenkard
