/*
 * Checks the folder functions against real files in temporary folders. Each test builds a small
 * tree, calls the functions on it and then looks at what is left on disk: existence, file texts or
 * modes. Removals that the system must refuse run inside AsUnprivileged, because permission bits
 * do not hold back root; the callback there returns 0 for success and a different number for each
 * step that went wrong.
 */
#include "base/files/directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;
using test::Mode;
using test::Contains;
using test::TempFolder;
using test::ThrownMessage;

class DirectoriesTest : public ::testing::Test {
protected:
    TempFolder dir_;
};

TEST_F(DirectoriesTest, CreatingFoldersAndEmptyFiles) {
    EXPECT_TRUE(CreateDir(fs::path()));
    EXPECT_TRUE(CreateDir(dir_.str() + "//a//b/c"));
    EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
    const fs::path file = dir_.Write("file", "keep");
    EXPECT_TRUE(CreateDir(file));
    EXPECT_EQ(dir_.Read("file"), "keep");

    // A bare name has no folder above it, so there is nothing to create; the next check makes sure
    // the name itself was not created in the working folder.
    EXPECT_TRUE(CreateDirByFileName("bare-name"));
    EXPECT_FALSE(fs::exists("bare-name"));
    EXPECT_TRUE(CreateDirByFileName(dir_ / "x/y/z.txt"));
    EXPECT_TRUE(fs::is_directory(dir_ / "x/y"));
    EXPECT_FALSE(fs::exists(dir_ / "x/y/z.txt"));

    EXPECT_TRUE(CreateEmptyFile(file));
    EXPECT_EQ(dir_.Read("file"), "keep");
    EXPECT_TRUE(CreateEmptyFile(dir_ / "deep/er/empty.txt"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "deep/er/empty.txt"));
    EXPECT_EQ(fs::file_size(dir_ / "deep/er/empty.txt"), 0u);
    // Unlike CreateDir, an empty path fails here: the result says whether the path exists
    // afterwards, and an empty one never does.
    EXPECT_FALSE(CreateEmptyFile(fs::path()));
}

TEST_F(DirectoriesTest, DeletingTrees) {
    // The code starts as EIO so that "left alone" can be told from "cleared": a function that
    // reset it on success would leave 0.
    boost::system::error_code code =
        boost::system::errc::make_error_code(boost::system::errc::io_error);
    EXPECT_TRUE(DeleteDir(dir_ / "missing", code));
    EXPECT_EQ(code.value(), EIO) << "a missing path leaves the code alone";
    EXPECT_TRUE(DeleteDir(fs::path()));

    const fs::path file = dir_.Write("plain", "x");
    EXPECT_TRUE(DeleteDir(file));
    EXPECT_FALSE(fs::exists(file));

    dir_.Write("tree/a/b/c.txt", "x");
    dir_.Write("tree/d.txt", "x");
    EXPECT_TRUE(DeleteDirOrThrow(dir_ / "tree"));
    EXPECT_FALSE(fs::exists(dir_ / "tree"));
    EXPECT_TRUE(DeleteDirOrThrow(dir_ / "tree"));
}

TEST_F(DirectoriesTest, ThrowingDeleteReportsTheSystemError) {
    test::OpenToEveryone(dir_.path());
    EXPECT_EQ(test::AsUnprivileged([&] {
                  // Removing an entry needs write permission on the folder that holds it, so mode
                  // 0555 on the folder blocks the delete whatever the mode of the file inside.
                  const fs::path locked = dir_.MakeDir("locked");
                  dir_.Write("locked/a", "");
                  ::chmod(locked.c_str(), 0555);
                  if (DeleteDir(locked)) return 1;
                  const std::wstring message = ThrownMessage([&] { DeleteDirOrThrow(locked); });
                  return Contains(message, L"Ошибка файловой системы: ") ? 0 : 2;
              }),
              0);
}

TEST_F(DirectoriesTest, TreeDeletesNeverReachThroughLinks) {
    TempFolder outside;
    const fs::path precious = outside.Write("keep/precious.txt", "data");
    ::chmod(precious.c_str(), 0444);
    const fs::path lonely = outside.Write("lonely.txt", "data");
    ::chmod(lonely.c_str(), 0400);

    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. The tree is rebuilt on every pass because each remover takes it away.
    for (auto remove : {+[](const fs::path& p) { return DeleteDir(p); },
                        +[](const fs::path& p) { return DeleteDirOrThrow(p); },
                        +[](const fs::path& p) { return DeleteDirectoryForce(p); }}) {
        const fs::path readOnly = dir_.Write("tree/ro.txt", "x");
        ::chmod(readOnly.c_str(), 0444);
        fs::create_directory_symlink(outside / "keep", dir_ / "tree/folder-link");
        fs::create_symlink(lonely, dir_ / "tree/file-link");
        EXPECT_TRUE(remove(dir_ / "tree"));
        EXPECT_FALSE(fs::exists(dir_ / "tree"));
        EXPECT_EQ(outside.Read("keep/precious.txt"), "data");
        // A remover that made files writable through the links would turn 0444 into 0644 here and
        // 0400 into 0600 below.
        EXPECT_EQ(Mode(precious), 0444u);
        EXPECT_EQ(Mode(lonely), 0400u);
    }

    // A path that is itself a link loses the link only.
    fs::create_directory_symlink(outside / "keep", dir_ / "link");
    EXPECT_TRUE(DeleteDirectoryForce(dir_ / "link"));
    // symlink_status looks at the link itself; plain exists would follow it and also say false for
    // a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link")));
    EXPECT_EQ(Mode(precious), 0444u);
    EXPECT_TRUE(fs::exists(precious));
}

TEST_F(DirectoriesTest, ForcedDeleteRemovesReadOnlyFiles) {
    const fs::path readOnly = dir_.Write("tree/sub/ro.txt", "x");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_TRUE(DeleteDirectoryForce(dir_ / "tree"));
    EXPECT_FALSE(fs::exists(dir_ / "tree"));
    EXPECT_TRUE(DeleteDirectoryForce(fs::path()));
    EXPECT_TRUE(DeleteDirectoryForce(dir_ / "missing"));
}

TEST_F(DirectoriesTest, AFailedForcedDeleteLeavesNoFileOpenToOthers) {
    test::OpenToEveryone(dir_.path());
    EXPECT_EQ(test::AsUnprivileged([&] {
                  const fs::path readOnly = dir_.Write("tree/locked/ro.txt", "x");
                  ::chmod(readOnly.c_str(), 0444);
                  ::chmod((dir_ / "tree/locked").c_str(), 0555);
                  if (DeleteDirectoryForce(dir_ / "tree")) return 1;
                  // The file survives because its folder refuses the removal. Only the owner's
                  // write bit may have been added, 0444 | 0200 = 0644; a mode such as 0666 would
                  // leave it writable for other users.
                  return Mode(readOnly) == 0644u ? 0 : 2;
              }),
              0);
}

TEST_F(DirectoriesTest, CountingAndSizing) {
    dir_.Write("f/a", "12");
    dir_.Write("f/b", "345");
    dir_.Write("f/sub/c", "6789");
    dir_.Write("f/sub/d", "0");
    fs::create_symlink(dir_ / "f/a", dir_ / "f/link");
    fs::create_symlink(dir_ / "f/gone", dir_ / "f/dangling");
    EXPECT_EQ(DirFileCount(dir_ / "f"), 3u);  // a, b and the link to a
    EXPECT_EQ(DirFileCount(dir_ / "f/a"), 0u);
    EXPECT_EQ(DirFileCount(dir_ / "missing"), 0u);
    EXPECT_EQ(DirFileCount(fs::path()), 0u);

    dir_.MakeDir("empty");
    EXPECT_EQ(DirSize(dir_ / "empty"), 0u);
    // Sizing follows links, and a walk that follows links fails on a dangling one, so it has to go
    // before the tree is sized.
    fs::remove(dir_ / "f/dangling");
    // The four files give 10 bytes and the link adds the 2 bytes of its target again, 12 in all.
    EXPECT_EQ(DirSize(dir_ / "f"), 2u + 3u + 4u + 1u + 2u);  // the link counts as a file
    EXPECT_TRUE(Contains(ThrownMessage([&] { DirSize(dir_ / "f/a"); }),
                         dir_.wstr() + L"/f/a не является директорией"));
    EXPECT_TRUE(Contains(ThrownMessage([&] { DirSize(dir_ / "missing"); }),
                         L"Попытка получить размер несуществующего каталога " + dir_.wstr()));
    EXPECT_TRUE(Contains(ThrownMessage([] { DirSize(fs::path()); }),
                         L"Попытка получить размер несуществующего каталога "));
}

TEST_F(DirectoriesTest, CopyingTrees) {
    dir_.Write("src/a.txt", "new a");
    dir_.Write("src/sub/b.txt", "new b");
    dir_.MakeDir("src/empty");
    dir_.Write("dst/a.txt", "old a");

    EXPECT_TRUE(CopyDirectory(dir_ / "dst", dir_ / "src", false));
    EXPECT_EQ(dir_.Read("dst/a.txt"), "old a");
    EXPECT_EQ(dir_.Read("dst/sub/b.txt"), "new b");
    EXPECT_FALSE(fs::exists(dir_ / "dst/empty")) << "only regular files are copied";

    EXPECT_TRUE(CopyDirectory(dir_.str() + "//dst/", dir_ / "src", true));
    EXPECT_EQ(dir_.Read("dst/a.txt"), "new a");

    EXPECT_TRUE(CopyDirectory(dir_ / "dst2", dir_ / "missing", false));
    EXPECT_FALSE(fs::exists(dir_ / "dst2"));

    // A destination file that cannot be replaced stops the copy.
    dir_.Write("dst3/a.txt/inner", "");
    // Here a.txt is a non-empty folder in the destination, so the file of that name cannot take
    // its place even with overwrite.
    EXPECT_FALSE(CopyDirectory(dir_ / "dst3", dir_ / "src", true));
}

TEST_F(DirectoriesTest, WorkingFolder) {
    const std::wstring before = WorkingDir();
    EXPECT_EQ(before, fs::current_path_t().wstring());
    ChangeWorkingDir(dir_.path());
    EXPECT_EQ(WorkingDir(), dir_.wstr());
    // The working folder belongs to the whole process, so it is put back; otherwise later tests in
    // the same run would resolve relative names in this test's folder.
    ChangeWorkingDir(before);
    EXPECT_EQ(WorkingDir(), before);
    EXPECT_EQ(ThrownMessage([&] { ChangeWorkingDir(dir_ / "missing"); }),
              L"Ошибка при смене рабочего каталога");
}

}  // namespace
}  // namespace ovra::filesystem
