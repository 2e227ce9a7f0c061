/*
 * Checks RemoveTree and RemoveTreeAt against real files in temporary folders. A table of trees
 * covers links inside, at the top and above the removed entry, and separate tests cover missing
 * entries, a folder that refuses removal, and a race with a thread that keeps exchanging folders
 * and links. The link tests pair the doomed tree with a second folder that links lead to, and pass
 * only if that folder keeps its files.
 */
#include "base/files/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <string>
#include <thread>

#include "base/files/no_follow_open.h"
#include "base/files/test_temp_folder.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;

// Uses lstat, not stat, so a link left behind counts as standing even when its target is gone;
// stat would report a dangling link as absent.
bool Stands(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A folder outside the removed tree that links lead to; every one of its files must stay.
struct Outside {
    test::TempFolder dir;
    Outside() {
        dir.Write("kept.txt", "kept");
        dir.Write("sub/deep.txt", "deep");
    }
    // Reads the contents as well as checking the names, one file at the top and one in a
    // subfolder, so a removal that went through a link and took only the deeper file is noticed
    // too.
    bool Whole() const {
        return dir.Read("kept.txt") == "kept" && dir.Read("sub/deep.txt") == "deep";
    }
};

TEST(RemoveTreeTest, RemovesTheTreeAndLinksAsLinks) {
    Outside outside;
    const struct {
        // The builders capture nothing, which lets each lambda convert to this plain function
        // pointer; what they need comes in as arguments.
        const char* what;
        // Builds what stands at `target`; returns the path handed to RemoveTree.
        fs::path (*build)(const test::TempFolder& dir, const fs::path& outside);
    } cases[] = {
        {"a plain file",
         [](const test::TempFolder& dir, const fs::path&) { return dir.Write("t", "x"); }},
        {"an empty folder",
         [](const test::TempFolder& dir, const fs::path&) { return dir.MakeDir("t"); }},
        {"a tree with read-only parts and links inside",
         [](const test::TempFolder& dir, const fs::path& outside) {
             dir.Write("t/a/b/c/file", "x");
             dir.Write("t/ro", "x");
             ::chmod((dir / "t/ro").c_str(), 0400);
             fs::create_directory_symlink(outside, dir / "t/a/to-folder");
             fs::create_symlink(outside / "kept.txt", dir / "t/a/b/to-file");
             // The target is never created, so anything that asks about it by following the link
             // gets "not found", although the link itself still has to be removed.
             fs::create_symlink(dir / "t/nowhere", dir / "t/dangling");
             ::mkfifo((dir / "t/a/fifo").c_str(), 0600);
             return dir / "t";
         }},
        {"a link to a folder at the top",
         [](const test::TempFolder& dir, const fs::path& outside) {
             fs::create_directory_symlink(outside, dir / "t");
             return dir / "t";
         }},
        {"a link to a folder at the top, named with a trailing slash",
         [](const test::TempFolder& dir, const fs::path& outside) {
             // With a trailing slash the system would resolve the link to the outside folder, so
             // the slash must not change which entry is removed: the link goes and its target
             // stays.
             fs::create_directory_symlink(outside, dir / "t");
             return fs::path((dir / "t").string() + "/");
         }},
        {"a tree reached through a linked parent",
         [](const test::TempFolder& dir, const fs::path&) {
             // Only the last element is protected from following: "parent" is resolved to "real",
             // so the folder that disappears is real/t.
             dir.Write("real/t/file", "x");
             fs::create_directory_symlink(dir / "real", dir / "parent");
             return dir / "parent/t";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const fs::path target = c.build(dir, outside.dir.path());
        // Starts from a failure so that the check below proves a successful call clears the error;
        // a fresh error_code would pass even if it were never touched.
        boost::system::error_code error = make_error_code(boost::system::errc::io_error);
        EXPECT_TRUE(RemoveTree(target, error));
        EXPECT_FALSE(error) << error.message();
        EXPECT_FALSE(Stands(dir / "t"));
        // Matters for the linked-parent case, where the tree really lies here; in the other cases
        // nothing was ever built at this path.
        EXPECT_FALSE(Stands(dir / "real/t"));
        EXPECT_TRUE(outside.Whole());
    }
}

TEST(RemoveTreeTest, AMissingEntryCountsAsRemoved) {
    test::TempFolder dir;
    dir.Write("file", "x");
    // Four ways to be missing: no such entry, no parent folder, a plain file where a parent folder
    // should be (ENOTDIR rather than ENOENT from the system), and an empty path.
    for (const fs::path& missing :
         {dir / "missing", dir / "missing/below", dir / "file/below", fs::path()}) {
        boost::system::error_code error;
        EXPECT_TRUE(RemoveTree(missing, error)) << missing;
        EXPECT_FALSE(error) << missing;
    }
    const UniqueFd folder = OpenFolder(dir.path());
    boost::system::error_code error;
    EXPECT_TRUE(RemoveTreeAt(folder.Get(), "missing", error));
    EXPECT_EQ(dir.Read("file"), "x");
}

TEST(RemoveTreeTest, WhatCannotBeRemovedIsReportedAndTheRestRemoved) {
    test::TempFolder dir;
    test::OpenToEveryone(dir.path());
    const std::string base = dir.str();
    // Runs without privileges because root ignores the permission bits this test relies on. The
    // lambda reports through its result: 0 is success, any other number names the step that
    // failed.
    EXPECT_EQ(test::AsUnprivileged([&base]() {
                  const std::string tree = base + "/t";
                  if (::mkdir(tree.c_str(), 0700) != 0) return 1;
                  if (::mkdir((tree + "/locked").c_str(), 0700) != 0) return 2;
                  if (::close(::creat((tree + "/locked/file").c_str(), 0600)) != 0) return 3;
                  if (::close(::creat((tree + "/loose").c_str(), 0600)) != 0) return 4;
                  // Mode 0500 still lets the folder be listed, but unlinking an entry needs write
                  // permission on the folder holding it, so "file" fails with EACCES and keeps
                  // "locked" and "t" standing.
                  if (::chmod((tree + "/locked").c_str(), 0500) != 0) return 5;
                  boost::system::error_code error;
                  if (RemoveTree(tree, error)) return 6;
                  if (error.value() != EACCES) return 7;
                  if (Stands(tree + "/loose")) return 8;
                  if (!Stands(tree + "/locked/file")) return 9;
                  ::chmod((tree + "/locked").c_str(), 0700);
                  // With write permission back, a second call finishes the partly removed tree,
                  // reusing the error that still holds EACCES.
                  if (!RemoveTree(tree, error) || Stands(tree)) return 10;
                  return 0;
              }),
              0);
    EXPECT_FALSE(Stands(dir / "t"));
}

// Folders inside the tree and links to the outside folder trade places again and again
// while the tree is removed; the folders hold files of the same names as the outside one.
// Whichever stands there when it is reached is removed as what it is: a removal that went
// by path would take the outside files through the link.
TEST(RemoveTreeTest, AFolderSwappedForALinkMeanwhileIsRemovedAsALink) {
    // Ten swapped folders of a hundred files each give the removal many moments at which an
    // exchange can fall between looking at an entry and acting on it.
    constexpr int kFolders = 10;
    constexpr int kFiles = 100;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        test::TempFolder outside;
        test::TempFolder dir;
        for (int file = 0; file < kFiles; ++file) {
            const std::string name = "f" + std::to_string(file);
            outside.Write(name, "kept");
            for (int i = 0; i < kFolders; ++i)
                dir.Write("t/" + std::to_string(i) + "/swap/" + name, "x");
        }
        for (int i = 0; i < kFolders; ++i) {
            fs::create_directory_symlink(outside.path(),
                                         dir / ("t/" + std::to_string(i) + "/link"));
        }
        std::atomic<bool> done{false};
        // RENAME_EXCHANGE trades the two names in one atomic step, so neither is briefly absent.
        // Once either is removed the call just fails, and its result is ignored.
        std::thread swapper([&]() {
            while (!done.load()) {
                for (int i = 0; i < kFolders; ++i) {
                    const std::string folder = (dir / ("t/" + std::to_string(i))).string();
                    ::renameat2(AT_FDCWD, (folder + "/swap").c_str(), AT_FDCWD,
                                (folder + "/link").c_str(), RENAME_EXCHANGE);
                }
            }
        });
        boost::system::error_code error;
        const bool removed = RemoveTree(dir / "t", error);
        // The flag must be set before the join, or the thread would never end; the join comes
        // before the checks so that nothing is renamed while they look.
        done = true;
        swapper.join();
        EXPECT_TRUE(removed) << error.message();
        EXPECT_FALSE(Stands(dir / "t"));
        int kept = 0;
        for (const auto& entry : fs::directory_iterator(outside.path())) {
            kept += test::TempFolder::ReadFile(entry.path()) == "kept" ? 1 : 0;
        }
        // Counts files with unchanged contents, so both a deleted and an altered one lower the
        // number. ASSERT ends the test at the first damaged round.
        ASSERT_EQ(kept, kFiles);
    }
}

}  // namespace
}  // namespace ovra::filesystem
