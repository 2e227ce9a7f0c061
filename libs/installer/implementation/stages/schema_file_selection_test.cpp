#include "libs/installer/implementation/stages/schema_file_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/app/log_capture.h"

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
}

// The package is saved under its download name: a name that is no file name refuses the
// server's document, and the log names the field and the value, whichever kind is asked.
TEST(FindSchemaFileTest, RefusesADownloadNameThatIsNoFileName) {
    const struct {
        std::string name;
        const char* suffix;
    } cases[] = {
        {"", ""},
        {".", "."},
        {"..", "."},
        {"kvetadmin.rpm/", ".rpm"},
        {"../kvetadmin.rpm", ".rpm"},
        {"pkgs/kvetadmin.rpm", ".rpm"},
        {"/", ""},
        {"a/b", ""},
        {std::string("kvetadmin.rpm\0x", 15), ".rpm"},
        {"app.tar.gz/", ".tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        // A plain name further on does not stand in for the entry that fits first.
        EXPECT_EQ(FindSchemaFile({{c.name, "x"}, {"ok.rpm", "ok"}, {"ok", "ok"}}, c.suffix),
                  std::nullopt);
        const auto errors = log.LinesWith("ERROR");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"download_name\" \"" + c.name.substr(0, c.name.find('\0'))),
                  std::string::npos)
            << errors[0];
    }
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
