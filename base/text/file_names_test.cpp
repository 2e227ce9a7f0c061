/*
 * Pins the file-name, expansion, HTML and executable-path functions to literal results. The
 * string-only cases need no setup, while the expansion cases run on a fixture that sets one
 * environment variable and creates a scratch directory before each test and removes both
 * afterwards. That directory holds a real file, so an expansion that listed folders or ran a
 * command would show up as a changed result or a new file.
 */
#include "base/text/file_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text/exception.h"

namespace ovra {
namespace {

TEST(FileNamesTest, ReservedCharacters) {
    EXPECT_EQ(ReplaceReservedCharacters(L"a:b?c", L"_"), L"a_b_c");
    EXPECT_EQ(ReplaceReservedCharacters(L"a:b?c", L""), L"abc");
    EXPECT_EQ(ReplaceReservedCharacters(L"a:b", L"--"), L"a--b");
    // Twelve characters in, twelve dots out: each one is replaced singly, with no merging of
    // neighbours.
    EXPECT_EQ(ReplaceReservedCharacters(L"<>:\"/\\|?*\t\n\r", L"."), L"............");
    EXPECT_EQ(ReplaceReservedCharacters(L"CON", L"_"), L"CON");  // names are not looked at
    // The explicit length 3 carries the embedded NUL into the string; built from the pointer
    // alone, both sides would shrink to "a" and the check would prove nothing.
    EXPECT_EQ(ReplaceReservedCharacters(std::wstring(L"a\0b", 3), L"_"), std::wstring(L"a\0b", 3));
}

TEST(FileNamesTest, ReservedWords) {
    for (const wchar_t* reserved : {L"con", L"Com1", L"CLOCK$", L"$BITMAP", L"LST", L"$Reparse"})
        EXPECT_TRUE(IsReservedWord(reserved)) << reserved;
    // Near misses that pin whole-name comparison: an extension, a trailing dot, a missing digit or
    // an extra character is enough to escape the match.
    for (const wchar_t* other : {L"COM5", L"CON.TXT", L"LPT", L"", L"CON.", L"COM10", L"$mft2"})
        EXPECT_FALSE(IsReservedWord(other)) << other;
}

class ExpandEnvVarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The blank inside the value makes word splitting and rejoining part of each test that
        // expands it.
        setenv("OVRA_TEST_VAR", "value one", 1);
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ =
            std::filesystem::temp_directory_path() / ("ovra_expand_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the test body starts.
        std::ofstream(dir_ / "match.txt") << "x";
    }
    void TearDown() override {
        unsetenv("OVRA_TEST_VAR");
        std::filesystem::remove_all(dir_);
    }

    std::wstring Dir() const { return dir_.wstring(); }

    std::filesystem::path dir_;
};

TEST_F(ExpandEnvVarsTest, Expansions) {
    // Unquoted blanks collapse to one, quoted ones survive. Empty text yields empty text, whereas
    // a lone unset variable, which leaves no word, is an error in the next test.
    const struct {
        std::wstring text;
        std::wstring expanded;
    } cases[] = {
        {L"$OVRA_TEST_VAR", L"value one"},
        {L"${OVRA_TEST_VAR}/x", L"value one/x"},
        {L"a    b  c", L"a b c"},
        {L"\"quoted   phrase\"", L"quoted   phrase"},
        {L"'$OVRA_TEST_VAR'", L"$OVRA_TEST_VAR"},
        {L"x$OVRA_UNSET_VARIABLE_123", L"x"},
        {L"$((2*3))", L"6"},
        {L"${OVRA_UNSET_VARIABLE_123:-fallback}", L"fallback"},
        {L"", L""},
        {L"путь/файл", L"путь/файл"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvVars(StringView(c.text)), c.expanded) << c.text;
    // The home directory differs between machines, so the two spellings are compared with each
    // other; HOME must be set.
    EXPECT_EQ(ExpandEnvVars(StringView(L"~")), ExpandEnvVars(StringView(L"$HOME")));
}

TEST_F(ExpandEnvVarsTest, FailuresNameTheInput) {
    for (const wchar_t* bad : {L"a | b", L"a; b", L"\"unterminated", L"$OVRA_UNSET_VARIABLE_123"}) {
        try {
            ExpandEnvVars(StringView(bad));
            // Without this line an expansion that wrongly succeeds would pass unnoticed.
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(),
                      std::wstring(L"Unable to perform env vars substitution in string ") + bad);
            EXPECT_EQ(e.ErrorCode(), -1);
        }
    }
}

TEST_F(ExpandEnvVarsTest, CommandSubstitutionNeverRuns) {
    const std::filesystem::path marker = dir_ / "marker";
    const std::wstring m = marker.wstring();
    for (const std::wstring& text :
         {L"$(touch " + m + L")", L"`touch " + m + L"`", L"x$(touch " + m + L")y",
          L"\"$(touch " + m + L")\"", L"${OVRA_UNSET_VARIABLE_123:-$(touch " + m + L")}"}) {
        EXPECT_THROW(ExpandEnvVars(StringView(text)), Exception) << text;
        // The exception alone is not enough, since a command could run before the failure is
        // reported; the absent marker shows that it did not.
        EXPECT_FALSE(std::filesystem::exists(marker)) << text;
    }
    // A default that is not needed is not expanded at all.
    EXPECT_EQ(ExpandEnvVars(StringView(L"${OVRA_TEST_VAR:-$(touch " + m + L")}")), L"value one");
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Quoted command text is only text.
    EXPECT_EQ(ExpandEnvVars(StringView(L"'$(touch " + m + L")'")), L"$(touch " + m + L")");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ExpandEnvVarsTest, GlobCharactersStandForThemselves) {
    // match.txt exists and fits all three patterns, so file matching would return its name instead
    // of the pattern.
    EXPECT_EQ(ExpandEnvVars(StringView(Dir() + L"/*.txt")), Dir() + L"/*.txt");
    EXPECT_EQ(ExpandEnvVars(StringView(Dir() + L"/matc?.txt")), Dir() + L"/matc?.txt");
    EXPECT_EQ(ExpandEnvVars(StringView(Dir() + L"/[m]atch.txt")), Dir() + L"/[m]atch.txt");
    EXPECT_EQ(ExpandEnvVars(StringView(L"\\*")), L"*");
}

TEST(FileNamesTest, EscapeHtml) {
    EXPECT_EQ(EscapeHtml(L"<a href=\"x\">&'</a>"), L"&lt;a href=&quot;x&quot;&gt;&'&lt;/a&gt;");
    // Because "&" is kept, text that is already escaped passes through unchanged.
    EXPECT_EQ(EscapeHtml(L"&lt;&gt;&quot;"), L"&lt;&gt;&quot;");
    EXPECT_EQ(EscapeHtml(L""), L"");
}

TEST(FileNamesTest, ExecutablePath) {
    const std::wstring path = GetCurrentExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], L'/');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
    // Ties the test to the name of its binary: renaming the build target breaks this check.
    EXPECT_NE(path.find(L"base_text_test"), std::wstring::npos);
}

}  // namespace
}  // namespace ovra
