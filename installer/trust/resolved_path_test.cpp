// Paths written once as their callers mean them, and whether one lies in a folder, however
// either is written.
#include "installer/trust/resolved_path.h"

#include <gtest/gtest.h>

namespace ovra::zenkard {
namespace {

// Two tables of literal paths go through NormalPath and IsIn; no file or folder is made, so the
// expected values follow from the spelling alone. The first table fixes how a path is written, the
// second shows that paths spelled differently still compare by the same rules. A row that fails
// prints its input and the loop goes on to the next.
TEST(NormalPathTest, DropsDoubledAndTrailingSeparatorsAndDotPartsOnly) {
    struct Case {
        const char* given;
        const char* normal;
    };
    const Case cases[] = {
        {"/opt/app", "/opt/app"},
        {"/opt/app/", "/opt/app"},
        {"/opt//app", "/opt/app"},
        {"//opt/app//", "/opt/app"},
        {"/opt/./app/.", "/opt/app"},
        {"/opt/app/./", "/opt/app"},
        // Whether a link stands before ".." only the file system tells.
        {"/opt/link/../app/", "/opt/link/../app"},
        {"/", "/"},
        {"//", "/"},
        {"/.", "/"},
        {"app/", "app"},
        {"./app", "app"},
        {"./", "."},
        {".", "."},
        {"", ""},
        {".hidden/..x/", ".hidden/..x"},
    };
    for (const Case& c : cases) {
        // Compared as strings, since path equality goes by elements and would take "/opt//app" for
        // "/opt/app".
        EXPECT_EQ(NormalPath(c.given).string(), c.normal) << c.given;
    }
}

TEST(IsInTest, ComparesElementsAsNormalPathWritesThem) {
    struct Case {
        const char* path;
        const char* folder;
        bool in;
    };
    // Whole elements count, not leading characters: "/opt/app2/bin/P" starts with "/opt/app" yet
    // lies outside it. "." holds the relative "app/bin" but not the absolute "/opt/app".
    const Case cases[] = {
        {"/opt/app/bin/P", "/opt/app", true},
        {"/opt/app", "/opt/app", true},
        {"/opt/app2/bin/P", "/opt/app", false},
        {"/opt", "/opt/app", false},
        {"/opt/app/bin/P", "/opt/app/", true},
        {"/opt/app/bin/P", "/opt//app", true},
        {"/opt/app/bin/P", "/opt/./app/.", true},
        {"/opt//app/./bin/P", "/opt/app", true},
        {"/opt/app/", "/opt/app", true},
        {"/anything", "/", true},
        {"/anything", "//", true},
        {"app/bin", ".", true},
        {"/opt/app", ".", false},
        {"app/bin", "app/", true},
        {"", "/opt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIn(c.path, c.folder), c.in) << c.path << " in " << c.folder;
    }
}

}  // namespace
}  // namespace ovra::zenkard
