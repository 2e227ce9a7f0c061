/*
 * Exercises opening and creating relative to a folder descriptor in temporary folders: the normal
 * path, then obstacles standing under the requested name, then a missing base. Refusals are
 * checked both by the empty descriptor with its errno and by the files left on disk.
 */
#include "base/files/no_follow_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <string>

#include "base/files/test_temp_folder.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;

// Takes the descriptor by reference, so a temporary passed in stays open during the write and is
// closed at the end of the caller's statement. An empty descriptor makes write return -1 and fails
// the assertion.
void Append(const UniqueFd& fd, const std::string& text) {
    ASSERT_EQ(::write(fd.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(NoFollowOpenTest, MissingFoldersAndFilesAreMadeAndExistingOnesAppendedTo) {
    test::TempFolder dir;
    UniqueFd base = OpenFolder(dir.path());
    ASSERT_TRUE(base);
    UniqueFd folder = OpenOrCreateFolderAt(base.Get(), "made");
    ASSERT_TRUE(folder);
    Append(OpenFileForAppendAt(folder.Get(), "file.log"), "one\n");
    // The first descriptor is already closed, so this reopens an existing file; without O_APPEND
    // the text would overwrite "one".
    Append(OpenFileForAppendAt(folder.Get(), "file.log"), "two\n");
    EXPECT_EQ(dir.Read("made/file.log"), "one\ntwo\n");

    dir.MakeDir("existing");
    // mkdirat fails with EEXIST here, which is accepted before the folder is opened.
    EXPECT_TRUE(OpenOrCreateFolderAt(base.Get(), "existing"));
}

TEST(NoFollowOpenTest, WhatStandsInTheWayIsRefusedAndLeftAlone) {
    test::TempFolder dir;
    // The link targets lie outside the folder under test, so a followed link would show as a
    // change here.
    test::TempFolder elsewhere;
    const fs::path target = elsewhere.Write("target", "kept");
    fs::create_directory_symlink(elsewhere.path(), dir / "folder-link");
    fs::create_symlink(target, dir / "file-link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    dir.Write("plain", "a file");
    dir.MakeDir("sub");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    UniqueFd base = OpenFolder(dir.path());
    ASSERT_TRUE(base);

    // "folder-link" and "plain" both fail as folders, but ReasonAt finds a link only at the first
    // and reports ELOOP; the second keeps ENOTDIR.
    const struct {
        const char* name;
        bool folder;  // asked for as a folder, else as a file
        int error;
    } cases[] = {
        {"folder-link", true, ELOOP}, {"file-link", true, ELOOP},  {"dangling", true, ELOOP},
        {"plain", true, ENOTDIR},     {"file-link", false, ELOOP}, {"folder-link", false, ELOOP},
        {"dangling", false, ELOOP},   {"sub", false, EISDIR},
    };
    for (const auto& c : cases) {
        // Cleared so that a value left by the previous row cannot satisfy the check.
        errno = 0;
        const UniqueFd fd = c.folder ? OpenOrCreateFolderAt(base.Get(), c.name)
                                     : OpenFileForAppendAt(base.Get(), c.name);
        EXPECT_FALSE(fd) << c.name;
        EXPECT_EQ(errno, c.error) << c.name << (c.folder ? " as a folder" : " as a file");
    }
    // A FIFO neither blocks the open nor takes the text.
    EXPECT_FALSE(OpenFileForAppendAt(base.Get(), "fifo"));
    EXPECT_EQ(test::TempFolder::ReadFile(target), "kept");
    EXPECT_EQ(elsewhere.Read("target"), "kept");
    // Creating a file through the dangling link would have made its target.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(NoFollowOpenTest, AMissingBaseIsNeverMade) {
    test::TempFolder dir;
    errno = 0;
    EXPECT_FALSE(OpenFolder(dir / "missing" / "home"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace ovra::filesystem
