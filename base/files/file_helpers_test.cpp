/*
 * Exercises the file helpers, the status queries and the stream openers on real files in a
 * temporary folder. A test builds the objects it needs through dir_, calls the helpers, and
 * compares the outcome with Boost's own view, the permission bits or the file's content. Failures
 * are checked down to the error value or the Russian message, so rewording a message breaks these
 * tests.
 */
#include "base/files/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <limits>

#include "base/files/file_status.h"
#include "base/files/file_streams.h"
#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;
using test::Mode;
using test::Contains;
using test::TempFolder;
using test::ThrownMessage;

// GoogleTest constructs a new fixture object for each test, so dir_ is built anew and the tests
// rely on no order among themselves.
class FileHelpersTest : public ::testing::Test {
protected:
    TempFolder dir_;
};

// Puts every path through the same four queries. FileExist, IsDir and IsFile follow links, while
// IsSymlink looks at the link itself, which is why one path can be both a file and a link.
TEST_F(FileHelpersTest, ExistenceAndKinds) {
    const fs::path file = dir_.Write("a.txt", "abc");
    const fs::path folder = dir_.MakeDir("sub");
    fs::create_symlink(file, dir_ / "link");
    // The target is never created, so following this link finds nothing although the link itself
    // is there.
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");

    struct Case {
        fs::path path;
        bool exists, isDir, isFile, isLink;
    };
    // The flags stand in the order exists, isDir, isFile, isLink. The row for "link" has both
    // isFile and isLink set; the one for "dangling" has isLink alone.
    const Case cases[] = {
        {fs::path(), false, false, false, false},
        {file, true, false, true, false},
        {dir_.str() + "//a.txt", true, false, true, false},
        {folder, true, true, false, false},
        {dir_ / "link", true, false, true, true},
        {dir_ / "dangling", false, false, false, true},
        {dir_ / "missing", false, false, false, false},
        // A regular file written as a folder does not exist (ENOTDIR).
        {dir_.str() + "/a.txt/", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExist(c.path), c.exists) << c.path;
        EXPECT_EQ(IsDir(c.path), c.isDir) << c.path;
        EXPECT_EQ(IsFile(c.path), c.isFile) << c.path;
        EXPECT_EQ(IsSymlink(c.path), c.isLink) << c.path;
    }
    // An empty path yields the type file_not_found here and does not throw.
    EXPECT_EQ(StatFile(fs::path()).type(), fs::file_not_found);
    EXPECT_EQ(StatSymlink(fs::path()).type(), fs::file_not_found);
    EXPECT_EQ(StatSymlink(dir_ / "link").type(), fs::symlink_file);
    EXPECT_EQ(StatFile(dir_ / "link").type(), fs::regular_file);
    EXPECT_FALSE(unsafe::FileExist(fs::path()));
    EXPECT_TRUE(unsafe::FileExist(file));
}

TEST_F(FileHelpersTest, ExistenceWithACodeNeverThrows) {
    // Starts as true, so the first check proves that the call writes the flag even when nothing is
    // found.
    bool exists = true;
    boost::system::error_code code;
    FileExist(dir_ / "missing", exists, &code);
    EXPECT_FALSE(exists);
    EXPECT_EQ(code.value(), ENOENT);

    FileExist(dir_.str() + "/missing/deeper", exists, &code);
    EXPECT_FALSE(exists);
    EXPECT_EQ(code.value(), ENOENT);

    const fs::path file = dir_.Write("a", "");
    // A regular file in the middle of a path gives ENOTDIR instead of ENOENT; both mean that the
    // path does not exist.
    FileExist(file.string() + "/x", exists, &code);
    EXPECT_FALSE(exists);
    EXPECT_EQ(code.value(), ENOTDIR);

    // An earlier error in the code is cleared by a successful query.
    FileExist(file, exists, &code);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(code);
    // The code is optional: a null pointer is accepted and the flag is still set.
    FileExist(file, exists, nullptr);
    EXPECT_TRUE(exists);
}

// The lambda's result tells which step went wrong: 1 when the throwing form did not throw, 2 when
// the flag stayed true, 3 when the code was not EACCES, and 0 when all went as expected. It has to
// run without root's rights, because root may look into a folder of mode 0.
TEST_F(FileHelpersTest, StatusFailuresOtherThanNotFoundThrow) {
    test::OpenToEveryone(dir_.path());
    EXPECT_EQ(test::AsUnprivileged([&] {
                  const fs::path locked = dir_.MakeDir("locked");
                  // Must be written before the folder loses its permission bits; afterwards
                  // nothing inside can be reached.
                  dir_.Write("locked/a", "");
                  ::chmod(locked.c_str(), 0);
                  try {
                      FileExist(locked / "a");
                      return 1;
                  } catch (const fs::filesystem_error&) {
                  }
                  bool exists = true;
                  boost::system::error_code code;
                  FileExist(locked / "a", exists, &code);
                  if (exists) return 2;
                  return code.value() == EACCES ? 0 : 3;
              }),
              0);
}

TEST_F(FileHelpersTest, DeletingFiles) {
    // Preset to an error that a missing path would not produce, so finding EIO afterwards shows
    // that the code was neither cleared nor overwritten.
    boost::system::error_code code =
        boost::system::errc::make_error_code(boost::system::errc::io_error);
    EXPECT_TRUE(FileDelete(dir_ / "missing", &code));
    EXPECT_EQ(code.value(), EIO) << "a missing path leaves the code alone";
    EXPECT_TRUE(FileDelete(fs::path(), nullptr));
    EXPECT_TRUE(FileDeleteForce(fs::path()));

    const fs::path file = dir_.Write("a", "x");
    EXPECT_TRUE(FileDelete(file, nullptr));
    EXPECT_FALSE(fs::exists(file));

    const fs::path readOnly = dir_.Write("ro", "x");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_TRUE(FileDeleteForce(readOnly));
    EXPECT_FALSE(fs::exists(readOnly));

    // A folder that is not empty cannot be removed as a file.
    dir_.Write("full/a", "");
    // The code still holds EIO from the start of the test; clearing it makes sure that ENOTEMPTY
    // comes from this call.
    code.clear();
    EXPECT_FALSE(FileDelete(dir_ / "full", &code));
    EXPECT_EQ(code.value(), ENOTEMPTY);
}

// A forced delete changes permissions first, and chmod on a link acts on the link's target. The
// target must therefore still have mode 0444 and its content after the link is gone.
TEST_F(FileHelpersTest, ForcedDeleteOfALinkLeavesItsTargetAlone) {
    TempFolder outside;
    const fs::path target = outside.Write("precious", "data");
    ::chmod(target.c_str(), 0444);
    fs::create_symlink(target, dir_ / "link");
    EXPECT_TRUE(FileDeleteForce(dir_ / "link"));
    // Asks for the status of the link itself, since fs::exists would follow a remaining link and
    // answer for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link")));
    EXPECT_EQ(Mode(target), 0444u);
    EXPECT_EQ(outside.Read("precious"), "data");
}

TEST_F(FileHelpersTest, SizesInTheirThreeStyles) {
    unsigned long size = 0;
    boost::system::error_code code;
    EXPECT_FALSE(FileSize(fs::path(), size, &code));
    // Compares whole error codes, so the generic category matters as well as the value ENOENT.
    EXPECT_EQ(code, boost::system::error_code(ENOENT, boost::system::generic_category()));

    const fs::path file = dir_.Write("five", "12345");
    EXPECT_TRUE(FileSize(dir_.str() + "//five", size, &code));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(code);
    EXPECT_EQ(FileSize(file), 5u);
    EXPECT_EQ(unsafe::FileSize(file), 5u);

    // The unchecked variant refuses a folder, and the size is overwritten with the largest value,
    // so the 5 from before does not survive.
    EXPECT_FALSE(unsafe::FileSize(dir_.path(), size, &code));
    EXPECT_EQ(size, std::numeric_limits<unsigned long>::max());
    EXPECT_EQ(code.value(), EPERM);

    // The path is empty, so the message ends right after the space.
    EXPECT_EQ(ThrownMessage([] { FileSize(fs::path()); }),
              L"Попытка получить размер несуществующего файла ");
    // The message names the normalised path: "//missing" goes in and "/missing" comes out.
    EXPECT_TRUE(
        Contains(ThrownMessage([&] { FileSize(dir_.str() + "//missing"); }),
                 L"Попытка получить размер несуществующего файла " + dir_.wstr() + L"/missing"));
    EXPECT_TRUE(Contains(ThrownMessage([&] { FileSize(dir_.path()); }),
                         L"Попытка получить размер директории " + dir_.wstr()));
    // The number in brackets is the error value; EPERM is 1 on Linux.
    EXPECT_TRUE(Contains(ThrownMessage([&] { unsafe::FileSize(dir_.path()); }),
                         L"Ошибка при получении размера файла " + dir_.wstr() + L": [1] "));
}

TEST_F(FileHelpersTest, AvailableSpaceFallsBackToTheRoot) {
    const auto root = fs::space("/").available;
    // Neither this path nor the empty one can be examined, so both answers should describe the
    // file system of "/".
    const auto missing = AvailableDiskSpace(dir_ / "missing/deeper");
    const auto empty = AvailableDiskSpace(fs::path());
    // Other processes may write meanwhile: allow for some movement.
    const double slack = 256.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(missing), static_cast<double>(root), slack);
    EXPECT_NEAR(static_cast<double>(empty), static_cast<double>(root), slack);
    EXPECT_GT(AvailableDiskSpace(dir_.path()), 0u);
}

TEST_F(FileHelpersTest, TimesRoundTripInWholeSeconds) {
    const fs::path file = dir_.Write("t", "");
    // The fraction is there to be lost: the time read back must be exactly 08:09:10. Setting and
    // reading both use local time, so the UTC offset cancels out.
    const DateTime when(2021, 6, 7, 8, 9, 10, FractionalSeconds(250000));
    SetFileLastWriteTime(file, when);
    EXPECT_EQ(GetFileLastWriteTime(file), DateTime(2021, 6, 7, 8, 9, 10));
    EXPECT_EQ(unsafe::GetFileLastWriteTime(file), DateTime(2021, 6, 7, 8, 9, 10));

    EXPECT_TRUE(Contains(ThrownMessage([&] { GetFileLastWriteTime(dir_ / "missing"); }),
                         L"Попытка получить дату изменения несуществующего файла "));
    EXPECT_EQ(ThrownMessage([&] { SetFileLastWriteTime(fs::path(), when); }),
              L"Попытка задать дату изменения несуществующему файлу ");
    // The unsafe variant does not check for existence first, so Boost's own exception arrives
    // instead of the Russian message.
    EXPECT_THROW(unsafe::GetFileLastWriteTime(dir_ / "missing"), fs::filesystem_error);
}

TEST_F(FileHelpersTest, CreationTimeAndItsFallback) {
    bool ok = true;
    EXPECT_EQ(CreationDateTime(dir_ / "missing", ok), DateTime(2001, 1, 1, 1, 1, 1));
    EXPECT_FALSE(ok);
    EXPECT_EQ(CreationDateTime(fs::path(), ok), DateTime(2001, 1, 1, 1, 1, 1));
    EXPECT_FALSE(ok);

    const DateTime before = DateTime::Now();
    const fs::path file = dir_.Write("c", "");
    const DateTime created = CreationDateTime(file, ok);
    EXPECT_TRUE(ok);
    // One second of tolerance on either side covers a file time without its fraction: with the
    // clock at 10.9 and a file time of 10, the difference is 0.9.
    EXPECT_LE((before - created).TotalSeconds(), 1);
    EXPECT_LE((created - DateTime::Now()).TotalSeconds(), 1);
}

TEST_F(FileHelpersTest, AttributesReadAndSet) {
    const fs::path file = dir_.Write("plain", "");
    const fs::path hidden = dir_.Write(".hidden", "");
    const fs::path readOnly = dir_.Write("ro", "");
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        fs::path path;
        unsigned int attributes;
    };
    // The expected values are sums of bits, such as 128 + 2 = 130 for a hidden regular file. The
    // hidden bit depends on the name alone, so even a missing ".missing" has it, whereas a folder
    // lacks the normal bit.
    const Case cases[] = {
        {file, NormalAttribute},
        {hidden, NormalAttribute | HiddenAttribute},
        {readOnly, NormalAttribute | ReadOnlyAttribute},
        {dir_ / ".missing", HiddenAttribute},
        {dir_.path(), 0},
        {dir_.str() + "/", HiddenAttribute},  // its name is "."
        {fs::path(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFileAttr(c.path), c.attributes) << c.path;

    // The whole mode is replaced, not just the write bits: the read-only bit gives 0555, and its
    // absence gives 0777.
    EXPECT_TRUE(SetFileAttr(file, ReadOnlyAttribute));
    EXPECT_EQ(Mode(file), 0555u);
    EXPECT_TRUE(SetFileAttr(file, 0));
    EXPECT_EQ(Mode(file), 0777u);
    EXPECT_FALSE(SetFileAttr(fs::path(), 0));
}

TEST_F(FileHelpersTest, RenameTakesTheDestinationFirst) {
    const fs::path old = dir_.Write("old", "content");
    dir_.Write("existing", "replaced");
    // The order is the reverse of fs::rename. With the arguments swapped, "existing" would be
    // moved over "old" and "content" would be lost.
    EXPECT_TRUE(Rename(dir_ / "existing", old));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(dir_.Read("existing"), "content");

    boost::system::error_code code;
    EXPECT_FALSE(Rename(dir_ / "new", dir_ / "missing", code));
    EXPECT_EQ(code.value(), ENOENT);
    EXPECT_FALSE(Rename(fs::path(), fs::path()));
}

TEST_F(FileHelpersTest, CopyingAFileReplacesOnlyWhenAsked) {
    const fs::path source = dir_.Write("src", "new");
    const fs::path destination = dir_.Write("dst", "old");
    // A refused copy must leave both files as they were, which the next two checks confirm.
    EXPECT_FALSE(CopyFileUtil(destination, source, false));
    EXPECT_EQ(dir_.Read("dst"), "old");
    EXPECT_EQ(dir_.Read("src"), "new");
    EXPECT_TRUE(CopyFileUtil(destination, source, true));
    EXPECT_EQ(dir_.Read("dst"), "new");

    EXPECT_TRUE(CopyFileUtil(dir_ / "fresh", source, false));
    EXPECT_EQ(dir_.Read("fresh"), "new");
    EXPECT_FALSE(CopyFileUtil(dir_ / "x", dir_ / "missing", true));
    // Missing folders of the destination are not created, so the copy fails even with overwriting
    // allowed.
    EXPECT_FALSE(CopyFileUtil(dir_ / "no/folder/x", source, true));
    EXPECT_FALSE(CopyFileUtil(fs::path(), fs::path(), true));
}

TEST_F(FileHelpersTest, SymbolicLinksReplaceWhatWasThere) {
    const fs::path target = dir_.Write("target", "t");
    const fs::path folder = dir_.MakeDir("folder");
    // A dangling link occupies the name although fs::exists reports nothing there, so replacing it
    // requires looking at the link itself.
    fs::create_symlink(dir_ / "gone", dir_ / "link");

    CreateSymlink(target, dir_ / "link");
    EXPECT_EQ(fs::read_symlink(dir_ / "link"), target);
    EXPECT_EQ(dir_.Read("link"), "t");

    // Trailing separators are dropped from both arguments.
    CreateSymlink(dir_.str() + "/folder/", dir_.str() + "/flink/");
    EXPECT_TRUE(fs::is_symlink(dir_ / "flink"));
    EXPECT_TRUE(fs::is_directory(dir_ / "flink"));

    EXPECT_EQ(
        ThrownMessage([&] { CreateSymlink(dir_ / "missing", dir_ / "l2"); }),
        L"Ошибка создания симлинка: файловый объект " + dir_.wstr() + L"/missing не существует");
    // A folder with content cannot give way to a link, so this fails although the target exists.
    dir_.Write("busy/a", "");
    const std::wstring busy = ThrownMessage([&] { CreateSymlink(target, dir_ / "busy"); });
    // Only the part before the reason is compared, because the reason's wording comes from the
    // system.
    EXPECT_TRUE(Contains(busy, L"Ошибка создания симлинка " + dir_.wstr() +
                                   L"/busy на объект файловой системы " + dir_.wstr() +
                                   L"/target: "))
        << busy;
}

TEST_F(FileHelpersTest, OpeningStreams) {
    std::ofstream out;
    OpenBinaryFile(out, dir_.str() + "//f.bin");
    ASSERT_TRUE(out.is_open());
    out << "one\n";
    out.close();
    // The same stream object is used again after close. Appending keeps the first line, so the
    // file holds both pieces.
    OpenBinaryFileForAppend(out, dir_ / "f.bin");
    out << "two";
    out.close();
    EXPECT_EQ(dir_.Read("f.bin"), "one\ntwo");

    std::ifstream in;
    in.setstate(std::ios_base::badbit);  // cleared by a successful open
    OpenBinaryFile(in, dir_ / "f.bin");
    EXPECT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "one");

    // The overload is chosen by the stream's type: an ofstream truncates, whereas the ifstream
    // above reads.
    OpenBinaryFile(out, dir_ / "f.bin");  // truncates
    out.close();
    EXPECT_EQ(dir_.Read("f.bin"), "");

    std::ofstream failed;
    OpenBinaryFile(failed, dir_ / "no/folder/x");
    EXPECT_TRUE(failed.fail());
    OpenBinaryFile(failed, fs::path());
    EXPECT_TRUE(failed.fail());

    std::fstream both;
    // The mode in | out does not create a file, so this relies on f.bin still being there, empty
    // since the truncation above.
    OpenFile(both, dir_ / "f.bin", std::ios_base::in | std::ios_base::out);
    EXPECT_TRUE(both.is_open());
}

// Flushing opens the file itself, so a missing or empty path gives false and creates nothing.
TEST_F(FileHelpersTest, FlushingAFile) {
    EXPECT_TRUE(FlushFile(dir_.Write("f", "data")));
    EXPECT_FALSE(FlushFile(dir_ / "missing"));
    EXPECT_FALSE(FlushFile(fs::path()));
}

}  // namespace
}  // namespace ovra::filesystem
