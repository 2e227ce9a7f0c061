/*
 * Checks the choice of deployer and querier by file name, the temporary folder name and the
 * clean-up. SelectDeployer returns a base pointer, so KindOf turns the dynamic type into a value
 * that the tables of cases can hold and compare.
 */
#include "libs/installer/implementation/stages/deployer_selection.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "base/files/test_temp_folder.h"
#include "libs/installer/implementation/stages/classic_path_locale.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

enum class Kind { None, Rpm, Archive, Null };

// A deployer of some fourth type also gives None, so None alone does not prove a null pointer.
Kind KindOf(const deployers::Deployer* deployer) {
    if (!deployer) return Kind::None;
    if (dynamic_cast<const deployers::RpmDeployer*>(deployer)) return Kind::Rpm;
    if (dynamic_cast<const deployers::ArchiveDeployer*>(deployer)) return Kind::Archive;
    if (dynamic_cast<const deployers::NullDeployer*>(deployer)) return Kind::Null;
    return Kind::None;
}

TEST(SelectDeployerTest, ChoosesByTheFileName) {
    ovra::test::TempFolder folder;
    // The one path of the table that is made on disk: "existing" is refused as a folder, while
    // "KvetAdmin", which does not exist, gets the null deployer.
    folder.MakeDir("existing");
    struct Case {
        std::string path;
        Kind kind;
        bool querier;
    };
    const Case cases[] = {
        {"KvetAdmin.msi", Kind::None, false},
        {"KvetAdmin.rpm", Kind::Rpm, true},
        {"KvetAdmin.dmg", Kind::None, false},
        {"KvetAdmin.zip", Kind::Archive, false},
        {"KvetAdmin.tar.gz", Kind::Archive, false},
        {"pack.tar.gz.d/inner", Kind::Archive, false},
        {"existing", Kind::None, false},
        {"KvetAdmin", Kind::Null, false},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since Do moves the opener out of the selector when it picks the
        // archive deployer.
        SelectDeployer select(std::make_unique<LibArchiveOpener>());
        EXPECT_EQ(KindOf(select.Do(folder / c.path).get()), c.kind) << c.path;
        EXPECT_EQ(SelectDeployQuerier().Do(folder / c.path) != nullptr, c.querier) << c.path;
    }
}

TEST(SelectDeployerTest, ChoosesUnderANonAsciiFolderWhateverTheLocale) {
    ovra::test::TempFolder folder;
    const fs::path odd = folder / testing::kOddName;
    testing::ClassicPathLocale classic;
    // Proves the premise first: if the conversion worked under this locale, the cases below would
    // show nothing new.
    ASSERT_TRUE(classic.ConversionFails(odd));
    const std::pair<const char*, Kind> cases[] = {{"KvetAdmin.rpm", Kind::Rpm},
                                                  {"KvetAdmin.tar.gz", Kind::Archive},
                                                  {"KvetAdmin", Kind::Null}};
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(KindOf(SelectDeployer(std::make_unique<LibArchiveOpener>()).Do(odd / name).get()),
                  kind)
            << name;
        EXPECT_EQ(SelectDeployQuerier().Do(odd / name) != nullptr, kind == Kind::Rpm) << name;
    }
}

TEST(GetTmpInstallDirTest, NamesANewFolderUnderTheTemporaryFolder) {
    PipelineContext context;
    const fs::path dir = GetTmpInstallDir(context).Do().value();
    EXPECT_EQ(dir.parent_path(), fs::temp_directory_path());
    // Four groups of four characters and three hyphens: 4 * 4 + 3 = 19.
    EXPECT_EQ(dir.filename().string().size(), 19u);
    EXPECT_FALSE(fs::exists(dir));
}

TEST(CleanUpAfterInstallTest, RunsBothListsUnlessKept) {
    for (const bool keep : {true, false}) {
        ovra::test::TempFolder folder;
        const fs::path a = folder.Write("a", "x");
        const fs::path b = folder.Write("b", "y");
        {
            // Both lists are destroyed before the files are checked, so their destructors are
            // covered too: with keep, the files must outlive the lists.
            TempCleanup first;
            TempCleanup second;
            first.Add(a);
            second.Add(b);
            EXPECT_TRUE(CleanUpAfterInstall().Do(keep, first, second));
        }
        EXPECT_EQ(fs::exists(a), keep);
        EXPECT_EQ(fs::exists(b), keep);
    }
}

}  // namespace
}  // namespace ovra::zenkard
