/*
 * Checks the path helpers with tables of literal inputs and expected texts, mostly on paths that
 * need not exist, since the helpers work on the text and the working folder. Expectations for
 * relative paths are built from the current working folder, so it must stay the same while a test
 * runs. The last test changes LC_ALL for child processes and puts it back after each round.
 */
#include "base/files/path_helpers.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>

#include "base/files/file_status.h"
#include "base/text/encoding.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;

// Uses boost's own conversion instead of PathStr, so the expected values do not come from the code
// under test.
std::wstring Cwd() { return fs::current_path().wstring(); }

TEST(PathHelpersTest, SeparatorNormalisationKeepsANetworkRootAndBackslashes) {
    struct Case {
        const char* path;
        const wchar_t* expected;
    };
    // The backslash row holds two real backslashes, which stay while the "//" after them shrinks.
    // A lone "//" is all root and is kept.
    const Case cases[] = {
        {"a//b///c", L"a/b/c"},
        {"//srv//share", L"//srv/share"},
        {"////x", L"///x"},
        {"//x//y", L"//x/y"},
        {"a\\\\b//c", L"a\\\\b/c"},
        {"/plain/path/", L"/plain/path/"},
        {"", L""},
        {"//", L"//"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUniversalSeparators(c.path), c.expected) << c.path;
        EXPECT_EQ(Translate2UNC(c.path).wstring(), c.expected) << c.path;
    }
}

TEST(PathHelpersTest, FullPathMeansARootDirectory) {
    struct Case {
        const wchar_t* text;
        bool full;
    };
    // "//srv" is only a root name; the slash after the name in "//srv/x" is what makes a root
    // directory. Three slashes are a plain root.
    const Case cases[] = {
        {L"/a", true},   {L"/", true},   {L"///x", true},   {L"//srv/x", true}, {L"", false},
        {L"a/b", false}, {L"//", false}, {L"//srv", false}, {L"./a", false},    {L"../a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFullPath(c.text), c.full) << c.text;
}

TEST(PathHelpersTest, DecompositionCompletesRelativePaths) {
    struct Case {
        const char* path;
        std::wstring name;
        std::wstring stem;
        std::wstring dir;
        std::wstring parent;
    };
    // The short rows pin the limit in ParentDir: "file" has 4 characters and gives its empty
    // parent, "abc" has 3 and gives itself. For "/a/b/" the name is "." because the trailing
    // separator forms a last element of its own.
    const Case cases[] = {
        {"/a/b/", L".", L".", L"/a/b", L"/a/b"},
        {"/x/.bashrc", L".bashrc", L"", L"/x", L"/x"},
        {"/d/a.tar.gz", L"a.tar.gz", L"a.tar", L"/d", L"/d"},
        {"/file", L"file", L"file", L"/", L"/"},
        {"file", L"file", L"file", L"", L""},
        {"abc", L"abc", L"abc", L"", L"abc"},
        {"./file", L"file", L"file", L"", L"."},
        {"dir/file", L"file", L"file", Cwd() + L"/dir", L"dir"},
        {"/ab", L"ab", L"ab", L"/", L"/ab"},
        {"/abc", L"abc", L"abc", L"/", L"/"},
        {"a/b", L"b", L"b", Cwd() + L"/a", L"a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileNameWithoutExtension(c.path), c.stem) << c.path;
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ParentDir(c.path), c.parent) << c.path;
    }
}

TEST(PathHelpersTest, CompletionAndTheEmptyPath) {
    EXPECT_EQ(AbsolutePath("rel//x"), Cwd() + L"/rel/x");
    EXPECT_EQ(FullPath("rel//x"), Cwd() + L"/rel//x");
    EXPECT_EQ(AbsolutePath("/a//b"), L"/a/b");
    // The braced list compiles only while all these functions share one signature. The completing
    // ones are included because an empty path must not turn into the working folder.
    for (auto f :
         {&PathStr, &GenericPathStr, &ToUniversalSeparators, &AbsolutePath, &FullPath,
          &ExtractFileName, &ExtractFileNameWithoutExtension, &ExtractFileDir, &ParentDir}) {
        EXPECT_EQ(f(fs::path()), L"");
    }
}

TEST(PathHelpersTest, TextsConvertInUtf8) {
    // The bytes are spelled out as escapes so that the expected UTF-8 does not depend on how the
    // compiler encodes narrow literals.
    const std::string bytes =
        "/tmp/\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB//"
        "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt";
    EXPECT_EQ(PathStr(bytes), L"/tmp/Журнал//файл.txt");
    EXPECT_EQ(ToUniversalSeparators(bytes), L"/tmp/Журнал/файл.txt");
    EXPECT_EQ(detail::PathFromText(L"/tmp/Журнал//файл.txt").native(), bytes);
    // \xD800 is half of a surrogate pair and has no UTF-8 form. The literal is split because the
    // escape would otherwise take the following b as a further hex digit.
    EXPECT_EQ(ToPath(L"a\xD800"
                     L"b")
                  .native(),
              "a?b");
    EXPECT_THROW(detail::PathFromText(L"a\xD800"
                                      L"b"),
                 EncodeException);
    // Bytes that are no UTF-8 have no wide text, yet their separators are normalised.
    EXPECT_THROW(PathStr(std::string("/tmp/\xFF")), EncodeException);
    EXPECT_EQ(Translate2UNC(std::string("/tmp//\xFF")).native(), "/tmp/\xFF");
}

// The environment's locale plays no part: "C" cannot convert non-ASCII names and an
// unknown name cannot even be constructed.
TEST(PathHelpersDeathTest, ConversionsIgnoreTheLocaleOfTheEnvironment) {
    // In this style the child starts the test program anew and so begins with the changed LC_ALL;
    // a plain fork would inherit locale state already set up by the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* locale : {"C", "xx_YY.UTF-8"}) {
        // Copied into a string because setenv may invalidate the pointer that getenv returned.
        const std::string old = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
        ::setenv("LC_ALL", locale, 1);
        // The child reports through its exit code, as its expectations could not reach the parent.
        // It covers both directions of conversion and one lookup on disk with a non-ASCII name.
        EXPECT_EXIT(
            {
                const std::string bytes = "/tmp/\xD0\x96";
                const bool ok = PathStr(bytes) == L"/tmp/Ж" && ExtractFileName(bytes) == L"Ж" &&
                                detail::PathFromText(L"/tmp/Ж").native() == bytes &&
                                !FileExist(bytes + "/\xD0\x96-missing");
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << locale;
        // Restored in the parent, so neither the next round nor later tests see the changed
        // locale.
        if (old.empty()) {
            ::unsetenv("LC_ALL");
        } else {
            ::setenv("LC_ALL", old.c_str(), 1);
        }
    }
}

}  // namespace
}  // namespace ovra::filesystem
