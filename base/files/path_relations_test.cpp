/*
 * Checks path equality, containment in a folder, reading of UTF-8 files and the cast of a path to
 * wide text. The path comparisons are purely lexical and run over tables of names that need not
 * exist; only the file-content test writes to a temporary folder.
 */
#include "base/files/path_relations.h"

#include <gtest/gtest.h>

#include "base/files/test_temp_folder.h"
#include "base/text/encoding.h"

namespace ovra::filesystem {
namespace {

using boost::filesystem::path;

TEST(PathRelations, EqualsComparesElementsAsWritten) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"/a//b", "/a/b", true}, {"/a/b/", "/a/b", false}, {"a/../b", "b", false},
        {"/A/b", "/a/b", false}, {"a/b", "a/b", true},     {"/a/b", "a/b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Equals(c.a, c.b), c.equal) << c.a << " " << c.b;
}

// Rows with ".." are decided after normalisation: "/data/logs/../../etc/passwd" becomes
// "/etc/passwd" and differs from "/data" at the second element, while "a/../../a/b" becomes
// "../a/b" and differs from "a" at once.
TEST(PathRelations, IsInFolderComparesNormalisedComponents) {
    const struct {
        const char* file;
        const char* folder;
        const char* relative;  // null: not inside
    } cases[] = {
        {"/data/logs/x.log", "/data", "logs/x.log"},
        {"/data/logs/x.log", "/data/", "logs/x.log"},
        {"/data/x/", "/data", "x/."},
        {"/data", "/data", nullptr},
        {"/data/", "/data", nullptr},
        {"/", "/data", nullptr},
        {"/database/x", "/data", nullptr},
        {"/a/bc", "/a/b", nullptr},
        {"/data/../etc/passwd", "/data", nullptr},
        {"/data/logs/../../etc/passwd", "/data", nullptr},
        {"/data/logs/../x.log", "/data", "x.log"},
        {"/data/./logs//x.log", "/data/.", "logs/x.log"},
        {"a/b/c", "a", "b/c"},
        {"a/../../a/b", "a", nullptr},
        {"/data/x", "data", nullptr},
    };
    for (const auto& c : cases) {
        const auto relative = IsInFolder(c.file, c.folder);
        if (!c.relative) {
            // The message is evaluated only when the expectation fails, so an empty optional is
            // not dereferenced here.
            EXPECT_FALSE(relative)
                << c.file << " in " << c.folder << " gave " << relative->string();
        } else {
            // Must be an ASSERT: the next line dereferences the optional.
            ASSERT_TRUE(relative) << c.file << " in " << c.folder;
            EXPECT_EQ(relative->string(), c.relative) << c.file << " in " << c.folder;
        }
    }
}

TEST(PathRelations, Utf8FileContent) {
    test::TempFolder dir;
    EXPECT_EQ(GetUtf8FileContent(dir.Write("bom", "\xEF\xBB\xBF")), L"");
    // Split before the b, which would otherwise be read as a hex digit of the escape.
    EXPECT_EQ(GetUtf8FileContent(dir.Write("text",
                                           "\xEF\xBB\xBF\xD0\xB0"
                                           "b")),
              L"аb");
    EXPECT_EQ(GetUtf8FileContent(dir.Write("plain", "abc")), L"abc");
    EXPECT_EQ(GetUtf8FileContent(dir / "missing"), L"");
    // 0xFF cannot occur in UTF-8, and with no mark to skip it is the first byte decoded.
    EXPECT_THROW(GetUtf8FileContent(dir.Write("bad", "\xFF\xFE")), EncodeException);
}

// Boost streams a path in quotes; the specialised cast must give the bare text, space included.
TEST(PathRelations, LexicalCastGivesThePathText) {
    EXPECT_EQ(boost::lexical_cast<std::wstring>(path("/tmp/a b.txt")), L"/tmp/a b.txt");
}

}  // namespace
}  // namespace ovra::filesystem
