/*
 * Runs SchemaFromJson on literal JSON texts and checks its three ways of ending: a filled schema,
 * an empty result with a log line, and an exception. A table covers the first two, comparing the
 * target, the download names in order and the logged text. Separate tests cover names outside
 * ASCII and documents that must throw.
 */
#include "libs/installer/implementation/stages/schema_json.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;

TEST(SchemaFromJsonTest, ReadsTheTargetAndTheLinuxEntries) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<InstallerTarget> target;  // empty: no schema
        std::vector<std::string> downloads;
        // An empty text skips the log check; it does not demand that nothing was logged.
        std::string logged;
    };
    // The first case puts "linux_rpm" before "linux" in the text yet expects the tar.gz first,
    // since the reader's own key order decides. Its "extra" member and "windows" entry must have
    // no effect on the result.
    const Case cases[] = {
        {"rpm entry first in the text",
         R"({"product_name": "KvetAdminOperator",
            "linux_rpm": {"download_name": "kvetadmin.rpm", "executable_name": "KvetAdmin"},
            "linux": {"download_name": "KvetAdmin.tar.gz", "executable_name": "KvetAdmin",
                      "extra": 1},
            "windows": {"download_name": "setup.exe"}})",
         InstallerTarget::KvetAdminOperator,
         {"KvetAdmin.tar.gz", "kvetadmin.rpm"},
         ""},
        {"only the rpm entry",
         R"({"product_name": "KvetAdmin", "linux_rpm":
            {"download_name": "kvetadmin.rpm", "executable_name": "KvetAdmin"}})",
         InstallerTarget::KvetAdmin,
         {"kvetadmin.rpm"},
         "Key linux is not found, skip"},
        {"installer",
         R"({"product_name": "KvetAdminInstaller", "linux":
            {"download_name": "KvetAdminInstaller", "executable_name": "KvetAdminInstaller"}})",
         InstallerTarget::KvetAdminInstaller,
         {"KvetAdminInstaller"},
         "Key linux_rpm is not found, skip"},
        {"no entry",
         R"({"product_name": "KvetAdmin"})",
         std::nullopt,
         {},
         "Error get platform schema"},
        {"name differs in case",
         R"({"product_name": "kvetadmin", "linux":
            {"download_name": "a", "executable_name": "b"}})",
         std::nullopt,
         {},
         "Unknown product name kvetadmin"},
        {"empty product name",
         R"({"product_name": "", "linux":
            {"download_name": "a", "executable_name": "b"}})",
         std::nullopt,
         {},
         "Unknown product name"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const std::optional<Schema> schema = SchemaFromJson(c.json);
        // ASSERT rather than EXPECT: *c.target below may be read only when the case has a target,
        // and this ends the test if a schema came where none was expected.
        ASSERT_EQ(schema.has_value(), c.target.has_value()) << c.name;
        if (schema) {
            EXPECT_EQ(schema->target, *c.target) << c.name;
            std::vector<std::string> downloads;
            for (const SchemaFile& file : schema->files) {
                downloads.push_back(file.download_name);
                EXPECT_FALSE(file.executable_name.empty()) << c.name;
            }
            EXPECT_EQ(downloads, c.downloads) << c.name;
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Has(c.logged)) << c.name;
        }
    }
}

// The escaped bytes are the UTF-8 form of "Квет", four letters of two bytes each. They must come
// back unchanged after the trip through the wide string. The "." after \x82 also ends that escape;
// a hex digit there would be taken into it.
TEST(SchemaFromJsonTest, KeepsUtf8Names) {
    const std::optional<Schema> schema = SchemaFromJson(
        "{\"product_name\": \"KvetAdmin\", \"linux\": {\"download_name\": \"\xD0\x9A\xD0\xB2"
        "\xD0\xB5\xD1\x82.tar.gz\", \"executable_name\": \"run\"}}");
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->files.at(0).download_name, "\xD0\x9A\xD0\xB2\xD0\xB5\xD1\x82.tar.gz");
}

// Broken documents fail the whole schema by an exception, never as a partial schema.
TEST(SchemaFromJsonTest, ThrowsForDocumentsItCannotRead) {
    // In the last case "linux" lacks "executable_name" while "linux_rpm" is whole: the good entry
    // must not make up for the broken one.
    const char* cases[] = {
        R"({"product_name": "KvetAdmin", "linux": )",  // not JSON
        "",
        R"(["KvetAdmin"])",                                                      // no object
        R"({"linux": {"download_name": "a", "executable_name": "b"}})",          // no product
        R"({"product_name": "KvetAdmin", "linux": {"download_name": "a"},
            "linux_rpm": {"download_name": "a.rpm", "executable_name": "b"}})",  // half entry
    };
    for (const char* json : cases) {
        LogCapture log;
        // The base class is expected because the parser and the object reader throw different
        // types.
        EXPECT_THROW(SchemaFromJson(json), std::exception) << json;
        // A missing "product_name" must throw and not be taken for an empty name, which would end
        // in this log line and an empty result.
        EXPECT_FALSE(log.Has("Unknown product name")) << json;
    }
}

}  // namespace
}  // namespace ovra::zenkard
