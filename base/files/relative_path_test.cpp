/*
 * Checks both directions between full and relative paths. Tables under a root that does not exist
 * make the outcome depend on names and the given kind alone, while tests with a temporary folder
 * cover the cases where the base's kind is read from disk.
 */
#include "base/files/relative_path.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;

// A root under which nothing exists, so that bases are judged by their names alone.
const std::string kRoot = "/ovra-missing-root";

TEST(RelativePathTest, BuildsRelativeTexts) {
    struct Case {
        std::string path;
        std::string base;
        bool dotSlash;
        const wchar_t* expected;
    };
    // With dotSlash the number of base folders left decides: one gives "./../x.txt", two give
    // "../../x.txt" without the "./". Rows that differ in case show that elements match regardless
    // of it, while the output keeps the target's own spelling.
    const Case cases[] = {
        {kRoot + "/data/logs/2024/a.log", kRoot + "/data/logs", false, L"2024/a.log"},
        {kRoot + "/data/logs/2024/a.log", kRoot + "/data/logs", true, L"./2024/a.log"},
        {kRoot + "/data/x.txt", kRoot + "/data/logs/2024", false, L"../../x.txt"},
        {kRoot + "/data/x.txt", kRoot + "/data/logs/2024", true, L"../../x.txt"},
        {kRoot + "/data/x.txt", kRoot + "/data/logs", true, L"./../x.txt"},
        // A missing base with an extension stands for its folder; one without, for itself.
        {kRoot + "/data/logs/a.log", kRoot + "/data/logs/out.zip", false, L"a.log"},
        {kRoot + "/data/logs/a.log", kRoot + "/data/logs/out", false, L"../a.log"},
        {kRoot + "/Data/Logs/a.log", kRoot + "/data/logs", false, L"a.log"},
        {kRoot + "/data/Logs/A.log", kRoot + "/data", false, L"Logs/A.log"},
        {kRoot + "/data/logs", kRoot + "/data/logs", false, L""},
        {kRoot + "/data/logs", kRoot + "/data/logs", true, L"./"},
        {kRoot + "/data/logs/sub/", kRoot + "/data/logs", false, L"sub/"},
        {kRoot + "/data/logs/sub", kRoot + "/data/logs/", false, L"sub"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildRelativePath(c.path, c.base, c.dotSlash), c.expected)
            << c.path << " from " << c.base;
    }
}

TEST(RelativePathTest, AnExistingFileBaseStandsForItsFolder) {
    test::TempFolder dir;
    // The name has no dot, so only its being a regular file on disk can make it stand for its
    // folder.
    const fs::path base = dir.Write("logs/archive", "");
    EXPECT_EQ(BuildRelativePath(dir / "logs/2024/a.log", base, false), L"2024/a.log");
    // Relative inputs are taken against the working folder.
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process; it is put back before the result is
    // checked, so a failed expectation cannot leave it changed for later tests.
    fs::current_path(dir.path());
    const std::wstring relative = BuildRelativePath("logs/a.log", dir / "logs", false);
    fs::current_path(before);
    EXPECT_EQ(relative, L"a.log");
}

TEST(RelativePathTest, NoCommonBeginningIsAnError) {
    struct Case {
        fs::path path;
        fs::path base;
    };
    // An empty path has no first element at all, and "//srv" differs from "/", the first element
    // of the other path.
    const Case cases[] = {
        {fs::path(), kRoot},
        {kRoot + "/a", fs::path()},
        {"//srv/x", kRoot},
    };
    for (const auto& c : cases) {
        try {
            BuildRelativePath(c.path, c.base, false);
            // Reached only when nothing was thrown; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << c.path << " from " << c.base;
        } catch (const Exception& e) {
            // The message quotes both paths as the caller gave them, not their completed forms.
            EXPECT_EQ(e.ErrorMessage(),
                      L"Невозможно построить путь для файла \"" + c.path.wstring() +
                          L"\" относительно файла \"" + c.base.wstring() +
                          L"\". Возможно, они располагаются на разных логических дисках.");
        }
    }
}

TEST(RelativePathTest, RestoresFullPaths) {
    struct Case {
        std::string relative;
        std::string base;
        fs::file_type kind;
        std::string expected;
    };
    // The first two rows differ only in the kind: as a file, the base gives way to its folder "a",
    // which ".." then removes; as a folder, "file.log" itself is removed and "a" stays. In the row
    // with three "..", the first removes the missing root's name, the second removes "/", the
    // third finds nothing, and "x" is left relative.
    const Case cases[] = {
        {"../b/c.txt", kRoot + "/a/file.log", fs::regular_file, kRoot + "/b/c.txt"},
        {"../b/c.txt", kRoot + "/a/file.log", fs::directory_file, kRoot + "/a/b/c.txt"},
        {"x/./y", kRoot, fs::directory_file, kRoot + "/x/y"},
        {"/x", kRoot, fs::directory_file, kRoot + "/x"},
        {"x/y", "", fs::directory_file, "/x/y"},
        {"/x", "", fs::directory_file, "/x"},
        {"x", "/", fs::directory_file, "/x"},
        {"../../../x", kRoot, fs::directory_file, "x"},
        {"y/", kRoot + "/", fs::directory_file, kRoot + "/y"},
    };
    for (const auto& c : cases) {
        // Compared as strings, because path comparison would overlook repeated separators.
        EXPECT_EQ(RestoreFullPath(c.relative, c.base, c.kind).string(), c.expected)
            << c.relative << " under " << c.base;
    }
}

TEST(RelativePathTest, RestoringReadsTheBaseKindOnDisk) {
    test::TempFolder dir;
    const fs::path file = dir.Write("a/file.log", "");
    EXPECT_EQ(RestoreFullPath("../b.txt", file), dir / "b.txt");
    EXPECT_EQ(RestoreFullPath("../b.txt", dir / "a"), dir / "b.txt");
    // A missing base counts as a folder here even with an extension, unlike in BuildRelativePath,
    // so "missing.log" stays in the result.
    EXPECT_EQ(RestoreFullPath("b.txt", dir / "missing.log"), dir / "missing.log/b.txt");
}

TEST(RelativePathTest, NormalisingResolvesDotsAgainstTheBase) {
    // Starts as an error, so the later check proves that the call cleared it.
    boost::system::error_code code =
        boost::system::errc::make_error_code(boost::system::errc::io_error);
    EXPECT_EQ(detail::NormalizePath("a/../b/./c", "/base", &code), fs::path("/base/b/c"));
    EXPECT_FALSE(code);
    // The path has a root directory, so "/base" plays no part.
    EXPECT_EQ(detail::NormalizePath("/../x", "/base", nullptr), fs::path("x"));
    EXPECT_EQ(detail::NormalizePath("/p/q/", "/base", nullptr), fs::path("/p/q"));
}

}  // namespace
}  // namespace ovra::filesystem
