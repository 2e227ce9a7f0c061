#include "libs/installer/implementation/stages/schema_file_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra::zenkard {
namespace {

TEST(FindSchemaFileTest, PicksTheFirstEntryThatFits) {
    const std::vector<SchemaFile> files = {
        {"KvetAdmin.tar.gz", "KvetAdmin"},
        {"kvetadmin.rpm.sig", "sig"},
        {"kvetadmin.rpm", "KvetAdmin"},
        {"KvetAdminInstaller", "KvetAdminInstaller"},
    };
    struct Case {
        std::string suffix;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {".rpm", "kvetadmin.rpm.sig"},  // contained anywhere, first in list order
        {".tar.gz", "KvetAdmin.tar.gz"},
        {"", "KvetAdminInstaller"},
        {".zip", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<SchemaFile> found = FindSchemaFile(files, c.suffix);
        EXPECT_EQ(found ? std::optional<std::string>(found->download_name) : std::nullopt, c.name)
            << c.suffix;
    }
    EXPECT_EQ(FindSchemaFile({{"", "x"}}, "")->executable_name, "x");
}

TEST(SelectSchemaFileTest, EachStageTakesItsKind) {
    PipelineContext context;
    context.schema.files = {{"a.tar.gz", "A"}, {"a.rpm", "B"}, {"inst", "C"}};
    EXPECT_EQ(SelectSchemaFileFullInstall(context).Do()->executable_name, "B");
    EXPECT_EQ(SelectSchemaFilePortable(context).Do()->executable_name, "A");
    EXPECT_EQ(SelectSchemaFileInstaller(context).Do()->executable_name, "C");
}

}  // namespace
}  // namespace ovra::zenkard
