/*
 * Runs CreateSharedFolders on a real temporary tree, reading modes back from the file system, and
 * checks that a file in the way makes it fail with an error set.
 */
#include "installer/trust/shared_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "installer/app/test_files.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::ScopedUmask;
using testing::TempFolder;

unsigned Mode(const fs::path& path) {
    struct stat status {};
    // On failure the zeroed status makes the result 0.
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A root umask of 027 must not lock other users out of what the installer makes.
TEST(SharedFoldersTest, MadeFoldersAre0755WhateverTheUmask) {
    TempFolder folder;
    const fs::path kept = folder.Path() / "kept";
    fs::create_directory(kept);
    // 0700 differs from 0755, so a changed mode would show.
    fs::permissions(kept, fs::owner_all);
    for (const mode_t mask : {mode_t{027}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        ScopedUmask umask(mask);
        // Each mask gets a missing subtree of its own: 027 is 23 in decimal, so "m23/a/b".
        const fs::path dir = kept / ("m" + std::to_string(mask)) / "a" / "b";
        boost::system::error_code error;
        ASSERT_TRUE(CreateSharedFolders(dir, error)) << error.message();
        for (fs::path made = dir; made != kept; made = made.parent_path()) {
            EXPECT_EQ(Mode(made), 0755u) << made;
        }
        // Folders that were there keep their mode.
        EXPECT_EQ(Mode(kept), 0700u);
        EXPECT_TRUE(CreateSharedFolders(dir, error));
    }
}

TEST(SharedFoldersTest, AFileInTheWayIsAnError) {
    TempFolder folder;
    const fs::path file = folder.Write("file", "x");
    boost::system::error_code error;
    // Nothing is missing here, so the final folder check is what refuses it.
    EXPECT_FALSE(CreateSharedFolders(file, error));
    EXPECT_TRUE(error);
    // Here "below" is missing, and creating it under a file fails.
    EXPECT_FALSE(CreateSharedFolders(file / "below", error));
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace ovra::zenkard
