/*
 * Runs the file-system helpers against a real folder tree that the fixture builds before each test
 * and deletes afterwards. Walk collects what IterateFilesImpl reports as paths relative to that
 * tree, so expected results do not depend on the random folder name. The remaining tests call the
 * helpers directly and cover link handling, text decoding and stream failure.
 */
#include "base/files/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <set>
#include <string>

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;

// A temporary folder: a.txt, b.log, sub/c.txt, link -> a.txt, dangling -> missing.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ovra_files_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(root_ / "a.txt") << "alpha";
        std::ofstream(root_ / "b.log") << "beta";
        // The folder has to exist before c.txt is written into it: an ofstream does not create
        // folders and would fail without throwing.
        fs::create_directory(root_ / "sub");
        std::ofstream(root_ / "sub" / "c.txt") << "gamma";
        fs::create_symlink(root_ / "a.txt", root_ / "link");
        // The target comes first and the link second. Nothing creates "missing", so this link
        // stays dangling.
        fs::create_symlink(root_ / "missing", root_ / "dangling");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Paths relative to the folder, of every entry the walk reports.
    std::set<std::string> Walk(const wchar_t* pattern, int kind, fs::file_type type,
                               bool recursive) {
        // A set makes the comparison independent of the order in which the system lists entries.
        std::set<std::string> found;
        detail::IterateFilesImpl(root_, pattern, kind, type, recursive, false,
                                 [&](const fs::path& p) {
                                     found.insert(p.lexically_relative(root_).string());
                                     return true;
                                 });
        return found;
    }

    fs::path root_;
};

TEST_F(FileSystemTest, WalkReportsEntriesOfTheTypeWhoseTextMatches) {
    using S = std::set<std::string>;
    struct Case {
        const wchar_t* pattern;
        int kind;
        fs::file_type type;
        bool recursive;
        S expected;
    } cases[] = {
        {L".*", detail::kMatchWholePath, fs::regular_file, false, S{"a.txt", "b.log"}},
        {L".*\\.txt", detail::kMatchFileName, fs::regular_file, true, S{"a.txt", "sub/c.txt"}},
        {L"a\\.txt", detail::kMatchFileName, fs::regular_file, false, S{"a.txt"}},
        // The whole path must match, not a part of it.
        {L"a\\.txt", detail::kMatchWholePath, fs::regular_file, false, S{}},
        {L".*/a\\.txt", detail::kMatchWholePath, fs::regular_file, false, S{"a.txt"}},
        {L".*", detail::kMatchFileName, fs::directory_file, false, S{"sub"}},
        // Links are links, never their targets' type.
        {L".*", detail::kMatchFileName, fs::symlink_file, false, S{"dangling", "link"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.pattern, c.pattern + wcslen(c.pattern))
                                        << " kind " << c.kind);
        EXPECT_EQ(Walk(c.pattern, c.kind, c.type, c.recursive), c.expected);
    }
}

TEST_F(FileSystemTest, WalkStopsWhenTheCallbackSaysSo) {
    int calls = 0;
    // Three regular files match this recursive walk. The first call makes calls 1, and 1 < 1 is
    // false, so a count above 1 would mean the walk ignored the result.
    detail::IterateFilesImpl(root_, L".*", detail::kMatchWholePath, fs::regular_file, true, false,
                             [&](const fs::path&) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
}

TEST_F(FileSystemTest, WalkOfAMissingFolderThrows) {
    fs::remove_all(root_);
    EXPECT_THROW(Walk(L".*", detail::kMatchWholePath, fs::regular_file, false),
                 fs::filesystem_error);
}

TEST_F(FileSystemTest, FileExistFollowsLinks) {
    EXPECT_TRUE(FileExist(root_ / "a.txt"));
    EXPECT_TRUE(FileExist(root_ / "sub"));
    EXPECT_TRUE(FileExist(root_ / "link"));
    EXPECT_FALSE(FileExist(root_ / "dangling"));
    EXPECT_FALSE(FileExist(root_ / "nothing"));
}

TEST_F(FileSystemTest, PathStrDecodesTheFileSystemEncoding) {
    // Each Cyrillic letter takes two bytes here: 0xD0 0xBF decodes to U+043F. The byte 0xFF can
    // never occur in UTF-8, so it becomes the replacement character.
    EXPECT_EQ(PathStr(fs::path("/tmp/\xd0\xbf\xd1\x83\xd1\x82\xd1\x8c")), L"/tmp/путь");
    EXPECT_EQ(PathStr(fs::path("/tmp/\xff")), L"/tmp/\xFFFD");
}

TEST_F(FileSystemTest, OpenBinaryFileReadsBytesOrFailsInTheStreamState) {
    std::ifstream in;
    OpenBinaryFile(in, root_ / "a.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "alpha");
    std::ifstream missing;
    OpenBinaryFile(missing, root_ / "nothing");
    EXPECT_TRUE(missing.fail());
}

}  // namespace
}  // namespace ovra::filesystem
