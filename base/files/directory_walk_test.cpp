/*
 * Builds small file trees in a temporary folder and compares what the walk, listing, mask and
 * delete functions report with the exact names expected. Most walk tests go through the fixture's
 * Walk, which gathers the paths given to the callback, cuts them down to names relative to the
 * folder and sorts them, so that directory order plays no part. Failure turns a thrown Exception
 * into its text for the tests that check messages. Trees are often extended in the middle of a
 * test, so later expectations depend on the files and deletions before them.
 */
#include "base/files/directory_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>

#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;
using test::Mode;
using test::TempFolder;

// GoogleTest constructs a new fixture object for each test, so each one starts with its own dir_
// and cannot see files left by another.
class DirectoryWalkTest : public ::testing::Test {
protected:
    // The names (relative to the temporary folder) of what a walk hands out, sorted.
    std::vector<std::string> Walk(const fs::path& folder, const std::wstring& expression,
                                  RegExpType target, fs::file_type kind, bool recursive,
                                  bool followLinks = true, bool* result = nullptr) {
        std::vector<std::string> names;
        // The callback returns true for each path, which keeps the walk going to its end. An
        // exception from the walk passes straight through, and then `result` stays unwritten.
        const bool walked =
            detail::IterateFilesImpl(folder, StringView(expression), target, kind, recursive,
                                     followLinks, [&](const fs::path& p) {
                                         names.push_back(Relative(p));
                                         return true;
                                     });
        if (result) *result = walked;
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Calling rfind with position 0 tests only the start of the text. With the folder /tmp/t,
    // "/tmp/t/sub/a" becomes "sub/a", while a path outside the folder comes back whole, so a wrong
    // prefix shows up in the comparison.
    std::string Relative(const fs::path& p) const {
        const std::string text = p.string();
        const std::string prefix = dir_.str() + "/";
        return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    }

    // Returns an empty text when nothing was thrown, so a comparison with an expected message also
    // fails if the call succeeds. Only Exception is caught; another type would escape and fail the
    // test.
    static std::wstring Failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            return e.ErrorMessage();
        }
        return L"";
    }

    TempFolder dir_;
};

using Names = std::vector<std::string>;

TEST_F(DirectoryWalkTest, WhatIsNoFolderIsNotWalked) {
    const fs::path file = dir_.Write("file", "");
    // The three cases are a path that does not exist, an ordinary file and an empty path.
    for (const fs::path& folder : {dir_ / "missing", file, fs::path()}) {
        bool result = true;
        int calls = 0;
        // The expression is an unclosed bracket, which is no valid regular expression. Getting a
        // plain false rather than an exception shows that the folder is judged before the
        // expression matters.
        result = detail::IterateFilesImpl(folder, StringView(L"["), Path, fs::type_unknown, true,
                                          true, [&](const fs::path&) { return ++calls, true; });
        EXPECT_FALSE(result) << folder;
        EXPECT_EQ(calls, 0);
        // The listing starts with one element, so a size of 1 afterwards shows that a refused
        // folder neither adds to the output nor clears it.
        std::vector<fs::path> out{"kept"};
        EXPECT_FALSE(ListFiles(folder, out, L"", fs::regular_file, true));
        EXPECT_EQ(out.size(), 1u);
    }
}

TEST_F(DirectoryWalkTest, FlatAndRecursiveWalksByKind) {
    dir_.Write("a.log", "");
    dir_.Write(".hidden", "");
    dir_.Write("sub/b.log", "");
    dir_.Write("sub/deeper/c.txt", "");
    // Three kinds of link are needed because they answer differently: one to a folder, one to a
    // file and one whose target does not exist.
    fs::create_symlink(dir_ / "sub", dir_ / "sub-link");
    fs::create_symlink(dir_ / "a.log", dir_ / "file-link");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    ::mkfifo((dir_ / "fifo").c_str(), 0600);

    // An empty expression filters nothing here, although as a whole-text pattern it would match no
    // name. The kind is judged through links, so file-link counts as a regular file.
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::regular_file, false),
              (Names{".hidden", "a.log", "file-link"}));
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::directory_file, false), (Names{"sub", "sub-link"}));
    // Asking for symlink_file judges the link itself, which is why the dangling one is found here
    // but in neither of the two lists above.
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::symlink_file, false),
              (Names{"dangling", "file-link", "sub-link"}));
    // type_unknown switches the kind filter off, so all seven entries of the top folder appear,
    // the fifo and the dangling link included.
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::type_unknown, false),
              (Names{".hidden", "a.log", "dangling", "fifo", "file-link", "sub", "sub-link"}));
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::fifo_file, false), (Names{"fifo"}));

    // Without following links a link to a folder is reported but not entered.
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::regular_file, true, false),
              (Names{".hidden", "a.log", "file-link", "sub/b.log", "sub/deeper/c.txt"}));
}

// Following links is the default of Walk, so the same file is reported once for each route that
// leads to it. The second half adds a dangling link, which a following walk cannot classify.
TEST_F(DirectoryWalkTest, FollowingLinksEntersLinkedFoldersAndFailsOnDanglingOnes) {
    dir_.Write("sub/b.log", "");
    fs::create_symlink(dir_ / "sub", dir_ / "sub-link");
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::regular_file, true),
              (Names{"sub-link/b.log", "sub/b.log"}));
    // A folder reached through a link is walked, and the paths keep the link's name.
    EXPECT_EQ(Walk(dir_ / "sub-link", L"", Name, fs::regular_file, true),
              (Names{"sub-link/b.log"}));

    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    // The four entries are dangling, sub, sub-link and sub/b.log. The same tree that fails below
    // is walked without error when links are not followed.
    EXPECT_EQ(Walk(dir_.path(), L"", Name, fs::type_unknown, true, false).size(), 4u);
    std::vector<std::string> seen;
    const std::wstring message = Failure([&] {
        detail::IterateFilesImpl(dir_.path(), StringView(), Name, fs::symlink_file, true, true,
                                 [&](const fs::path& p) {
                                     seen.push_back(Relative(p));
                                     return true;
                                 });
    });
    // The message is built from outside in: the folder the walk started from, then the failed
    // access. Only the beginning is compared, because the system's own error text follows.
    EXPECT_EQ(message.rfind(L"Ошибка при итерации директории " + dir_.wstr() +
                                L": Ошибка при обращении к файлу/каталогу: ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(L"Следующий за сбойным файлом/каталогом элемент: " + dir_.wstr() +
                           L"/dangling"),
              std::wstring::npos)
        << message;
    // The dangling link itself passed the filters before its kind was needed for descent.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "dangling"), seen.end());
}

TEST_F(DirectoryWalkTest, ExpressionsMatchWholeTextsIgnoringCase) {
    dir_.Write("x.log", "");
    dir_.Write("sub/X.LOG", "");
    EXPECT_EQ(Walk(dir_.path(), L"x\\.log", Path, fs::regular_file, true), Names{});
    EXPECT_EQ(Walk(dir_.path(), L".*/x\\.log", Path, fs::regular_file, true),
              (Names{"sub/X.LOG", "x.log"}));
    // With Name only the last component is compared, at whatever depth the file lies. X.LOG is
    // found by a lower-case expression.
    EXPECT_EQ(Walk(dir_.path(), L"x\\.log", Name, fs::regular_file, true),
              (Names{"sub/X.LOG", "x.log"}));
    // A partial match is not enough: "x" is only the beginning of "x.log".
    EXPECT_EQ(Walk(dir_.path(), L"x", Name, fs::regular_file, true), Names{});
    // Any other match target behaves as Path.
    EXPECT_EQ(Walk(dir_.path(), L"x\\.log", static_cast<RegExpType>(7), fs::regular_file, true),
              Names{});

    const std::wstring message =
        Failure([&] { Walk(dir_.path(), L"(", Name, fs::regular_file, false); });
    // The text after the folder comes from the regular expression library, so only the prefix is
    // checked.
    EXPECT_EQ(message.rfind(L"Ошибка при итерации директории " + dir_.wstr() + L": ", 0), 0u);
    bool result = true;
    // The same broken expression raises no error when the folder is missing, since the walk then
    // answers false first.
    Walk(dir_ / "missing", L"(", Name, fs::regular_file, false, true, &result);
    EXPECT_FALSE(result);
}

TEST_F(DirectoryWalkTest, TheCallbackStopsTheWalk) {
    dir_.Write("a", "");
    dir_.Write("b", "");
    int calls = 0;
    // Stopping from the callback is no failure: the result is still true, and one call for two
    // files shows that the walk ended at once.
    EXPECT_TRUE(detail::IterateFilesImpl(dir_.path(), StringView(), Path, fs::type_unknown, false,
                                         true, [&](const fs::path&) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);

    // An exception from the callback leaves the walk with the folder's name put before its text,
    // and Failure also checks that the code is -1.
    const std::wstring message = Failure([&] {
        detail::IterateFilesImpl(dir_.path(), StringView(), Path, fs::type_unknown, false, true,
                                 [](const fs::path&) -> bool { throw Exception(L"stop here"); });
    });
    EXPECT_EQ(message, L"Ошибка при итерации директории " + dir_.wstr() + L": stop here");
}

TEST_F(DirectoryWalkTest, HandedOutPathsBeginWithTheNormalisedFolder) {
    dir_.Write("sub/a", "");
    std::vector<fs::path> out;
    // The doubled and the trailing separator must both vanish from the reported path, or callers
    // comparing paths as text would miss matches.
    EXPECT_TRUE(ListFilesRegex(dir_.str() + "//sub/", out, L".*", fs::regular_file, false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].string(), dir_.str() + "/sub/a");

    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the ASSERT below,
    // which leaves the test at once when it fails.
    fs::current_path(dir_.path());
    std::vector<fs::path> relative;
    std::vector<std::wstring> full;
    ListFilesRegex(fs::path("sub"), relative, StringView(L".*"), fs::regular_file, false);
    ListFilesRegex(fs::path("sub"), full, L".*", fs::regular_file, false);
    fs::current_path(before);
    ASSERT_EQ(relative.size(), 1u);
    // The element type of the output decides the form: fs::path results keep the relative start
    // "sub", while wide strings come out as absolute paths.
    EXPECT_EQ(relative[0].string(), "sub/a");
    EXPECT_EQ(full, (std::vector<std::wstring>{dir_.wstr() + L"/sub/a"}));
}

TEST_F(DirectoryWalkTest, ListingByExtensions) {
    dir_.Write("a.log", "");
    dir_.Write("B.LOG", "");
    dir_.Write("a.log.1", "");
    dir_.Write("c.txt", "");
    dir_.Write("sub/d.log", "");
    // New names are appended to what the vector already holds. After sorting, "kept" comes last
    // because '/' sorts before 'k', and B.LOG precedes a.log because capitals sort first.
    std::vector<std::wstring> out{L"kept"};
    EXPECT_TRUE(ListFiles(dir_.wstr(), out, L"log", fs::regular_file, false));
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::wstring>{dir_.wstr() + L"/B.LOG", dir_.wstr() + L"/a.log",
                                              L"kept"}));

    std::vector<fs::path> all;
    // No extension means no filter, so all five files are listed, with a.log.1 and the one in sub
    // among them.
    EXPECT_TRUE(ListFiles(dir_.path(), all, L"", fs::regular_file, true));
    EXPECT_EQ(all.size(), 5u);
    std::vector<fs::path> two;
    // The three matches are a.log, B.LOG and c.txt; a.log.1 ends in another extension and sub is
    // not entered.
    EXPECT_TRUE(ListFiles(dir_.path(), two, L"log|txt", fs::regular_file, false));
    EXPECT_EQ(two.size(), 3u);
}

TEST_F(DirectoryWalkTest, AnUnreadableSubfolderFailsOnlyARecursiveWalk) {
    test::OpenToEveryone(dir_.path());
    // Permission bits do not stop root, so the walks run through AsUnprivileged. The lambda
    // returns a different number for each way to go wrong, and 0 only when both walks behaved as
    // expected.
    EXPECT_EQ(test::AsUnprivileged([&] {
                  dir_.Write("locked/a", "");
                  ::chmod((dir_ / "locked").c_str(), 0);
                  std::vector<fs::path> flat;
                  try {
                      ListFilesRegex(dir_.path(), flat, L".*", fs::type_unknown, false);
                  } catch (const Exception&) {
                      return 1;
                  }
                  // The flat walk reports the folder "locked" itself and has no need to open it.
                  if (flat.size() != 1) return 2;
                  std::vector<fs::path> deep;
                  try {
                      ListFilesRegex(dir_.path(), deep, L".*", fs::type_unknown, true);
                      // Reaching this line means the recursive walk got through a folder that has
                      // no permissions at all.
                      return 3;
                  } catch (const Exception& e) {
                      const std::wstring& m = e.ErrorMessage();
                      if (m.find(L"Ошибка при обращении к файлу/каталогу: Permission denied") ==
                          std::wstring::npos) {
                          return 4;
                      }
                  }
                  // The entry reported before the failure stays in the listing.
                  return deep.size() == 1 ? 0 : 5;
              }),
              0);
}

TEST_F(DirectoryWalkTest, Expressions) {
    struct Case {
        const wchar_t* mask;
        const wchar_t* expression;
    };
    // A star becomes `.*`, and characters special to regular expressions, such as the dot, `^`,
    // `$`, `[` and the backslash, gain a backslash. The bar is left alone so that a mask can hold
    // alternatives.
    const Case cases[] = {
        {L"*.txt", L".*\\.txt"},
        {L"a?b", L"a?b"},
        {L"^x$", L"\\^x\\$"},
        {L"[a]\\", L"\\[a]\\\\"},
        {L"*.txt|*.log", L".*\\.txt|.*\\.log"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskToRegularExpression(c.mask), c.expression) << c.mask;
    EXPECT_EQ(detail::ExtensionsToRegularExpression(L""), L".*");
    // The parentheses keep the alternatives behind the dot. Without them `.*\.log|txt` would
    // accept a file named just "txt" and miss "c.txt".
    EXPECT_EQ(detail::ExtensionsToRegularExpression(L"log|txt"), L".*\\.(log|txt)$");
    EXPECT_EQ(PATH_SEPARATOR, L"/");
}

TEST_F(DirectoryWalkTest, MatchesFileTypeOfUnexaminableEntries) {
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    EXPECT_TRUE(detail::MatchesFileType(dir_ / "dangling", fs::type_unknown));
    EXPECT_TRUE(detail::MatchesFileType(dir_ / "dangling", fs::symlink_file));
    // The link's target cannot be examined, so a question about the target's kind is answered with
    // false instead of an error.
    EXPECT_FALSE(detail::MatchesFileType(dir_ / "dangling", fs::regular_file));
    EXPECT_FALSE(detail::MatchesFileType(dir_ / "dangling", fs::block_file));
    EXPECT_TRUE(detail::MatchesFileType("/dev/null", fs::character_file));
    EXPECT_TRUE(detail::MatchesFileType("/dev/null", fs::status_error));
    EXPECT_FALSE(detail::MatchesFileType(dir_.path(), fs::socket_file));
}

TEST_F(DirectoryWalkTest, DeletingByMask) {
    dir_.Write("f/a.log", "");
    dir_.Write("f/b.txt", "");
    dir_.Write("f/sub/c.log", "");
    dir_.Write("f/old.log/inner.txt", "");
    // The two deletions are a.log and the folder old.log, since folders are matched by name too.
    // The inner.txt that goes with the folder is not counted, and sub is left alone.
    EXPECT_EQ(FileDeleteByMask(dir_ / "f", L"log", false), 2);
    EXPECT_FALSE(fs::exists(dir_ / "f/a.log"));
    EXPECT_FALSE(fs::exists(dir_ / "f/old.log"));
    EXPECT_TRUE(fs::exists(dir_ / "f/sub/c.log"));
    // Only sub/c.log still matches after the first call, hence 1.
    EXPECT_EQ(FileDeleteByMask(dir_ / "f", L"log", true), 1);
    EXPECT_TRUE(fs::exists(dir_ / "f/b.txt"));

    // Everything, counting the entries of a folder removed before them.
    dir_.Write("g/sub/a", "");
    dir_.Write("g/b", "");
    // The three entries are sub, sub/a and b. The folder g itself stays, as the next check shows.
    EXPECT_EQ(FileDeleteByMask(dir_ / "g", L"", true), 3);
    EXPECT_TRUE(fs::is_empty(dir_ / "g"));
    EXPECT_EQ(FileDeleteByMask(dir_ / "missing", L"", true), 0);
}

TEST_F(DirectoryWalkTest, DeletingByMaskRemovesLinksNotWhatTheyLeadTo) {
    TempFolder outside;
    outside.Write("keep/x.log", "data");
    outside.Write("y.log", "data");
    dir_.Write("f/z.log", "");
    fs::create_directory_symlink(outside / "keep", dir_ / "f/linked");
    fs::create_symlink(outside / "y.log", dir_ / "f/y.log");
    // The two deletions are z.log and the link y.log. Counting keep/x.log as well would give 3 and
    // mean that the walk had gone through the linked folder.
    EXPECT_EQ(FileDeleteByMask(dir_ / "f", L"log", true), 2);
    EXPECT_EQ(outside.Read("keep/x.log"), "data");
    EXPECT_EQ(outside.Read("y.log"), "data");
    // The link to the folder survives because its own name, "linked", lacks the extension.
    EXPECT_TRUE(fs::is_symlink(dir_ / "f/linked"));
    // symlink_status looks at the link itself. A plain exists follows it, and would also answer
    // false for a leftover link whose target had been deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "f/y.log")));
}

}  // namespace
}  // namespace ovra::filesystem
