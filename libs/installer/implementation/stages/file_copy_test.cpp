/*
 * Tests CopyFileBytes on real files: the content, the mode, the error code and what is left at the
 * target. Tables of cases go through the same checks, so a new case is mostly a new row. Links and
 * FIFOs must be refused at either end without waiting and without a change to the file behind the
 * link, and the last test copies the running program into /dev/shm.
 */
#include "libs/installer/implementation/stages/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "installer/app/test_files.h"
#include "libs/installer/implementation/stages/foreign_files_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// A file that cannot be opened gives an empty string, not an error.
std::string Read(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Follows links, and gives 0 when stat fails, as info starts zeroed.
mode_t Mode(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(FileCopyTest, CopiesContentAndModeAndReplacesOnlyWhenAsked) {
    testing::TempFolder folder;
    // Larger than one read, so that the copy loops.
    std::string content(200000, '\0');
    // The pattern repeats every 251 bytes, which does not divide the copy's block of 65536: the
    // second block starts at value 25, so a block out of place shows. 200000 bytes make three full
    // blocks and one of 3392.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    const fs::path source = folder.Write("source", content);
    ::chmod(source.c_str(), 0750);
    struct Case {
        const char* name;
        const char* existing;  // content of a target there before; null: none
        bool replace;
        int error;
        std::string expected;  // the target's content afterwards
    };
    const Case cases[] = {
        {"new file", nullptr, false, 0, content},
        {"new file, replace allowed", nullptr, true, 0, content},
        {"existing file replaced", "old", true, 0, content},
        {"existing file kept", "old", false, EEXIST, "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own name, target0 to target3, so none finds the copy of an earlier
        // one.
        const fs::path target = folder.Path() / ("target" + std::to_string(n++));
        if (c.existing) folder.Write(target.filename().string(), c.existing);
        boost::system::error_code error;
        EXPECT_EQ(CopyFileBytes(source, target, c.replace, error), c.error == 0) << c.name;
        EXPECT_EQ(error.value(), c.error) << c.name;
        EXPECT_EQ(Read(target), c.expected) << c.name;
        // The kept file was written by the test with a mode of its own, so only successful copies
        // must have the source's 0750.
        if (c.error == 0) {
            EXPECT_EQ(Mode(target), 0750u) << c.name;
        }
    }
}

TEST(FileCopyTest, FailuresLeaveNoNewFile) {
    testing::TempFolder folder;
    const fs::path source = folder.Write("source", "x");
    struct Case {
        const char* name;
        fs::path from, to;
        int error;
    };
    // The two ENOENT come from different ends: t1 fails at its source, t3 only when the target is
    // to be created in a folder that does not exist.
    const Case cases[] = {
        {"missing source", folder.Path() / "missing", folder.Path() / "t1", ENOENT},
        {"source is a folder", folder.Path(), folder.Path() / "t2", EINVAL},
        {"target folder missing", source, folder.Path() / "no" / "t3", ENOENT},
    };
    for (const Case& c : cases) {
        boost::system::error_code error;
        EXPECT_FALSE(CopyFileBytes(c.from, c.to, false, error)) << c.name;
        EXPECT_EQ(error.value(), c.error) << c.name;
        EXPECT_FALSE(fs::exists(c.to)) << c.name;
    }
}

// What another user may put in the way, at either end of a copy: a link is not followed, a
// FIFO is neither opened for good nor written, another user's file in root's folder is not
// read. The link's target stays as it was.
TEST(FileCopyTest, NeverFollowsALinkNorWaitsOnAFifoNorReadsAnotherUsersFile) {
    testing::TempFolder folder;
    const fs::path source = folder.Write("source", "copy");
    const fs::path elsewhere = folder.Write("elsewhere", "not to be changed");
    fs::create_symlink(elsewhere, folder.Path() / "link");
    ASSERT_EQ(::mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
    const fs::path foreign = folder.Write("foreign", "another user's");
    ASSERT_TRUE(testing::GiveToOtherUser(foreign));
    struct Case {
        const char* name;
        fs::path from, to;
        bool replace;
    };
    const Case cases[] = {
        {"source is a link", folder.Path() / "link", folder.Path() / "t1", false},
        {"source is a FIFO", folder.Path() / "fifo", folder.Path() / "t2", false},
        {"source is another user's", foreign, folder.Path() / "t3", false},
        {"target is a link", source, folder.Path() / "link", true},
        {"target is a FIFO", source, folder.Path() / "fifo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::system::error_code error;
        // Starts as true, so that a call which never assigns it cannot pass for a refusal.
        bool copied = true;
        const fs::path fifo = folder.Path() / "fifo";
        // A blocking open of a FIFO waits for the other end, so coming back at all is part of what
        // is checked.
        EXPECT_TRUE(testing::ReturnsWithoutAPeer(
            fifo, [&] { copied = CopyFileBytes(c.from, c.to, c.replace, 0755, error); }));
        EXPECT_FALSE(copied);
        EXPECT_NE(error.value(), 0);
        // The link and the FIFO stood there before the copy; only the other targets must be
        // absent.
        if (c.to != folder.Path() / "link" && c.to != fifo) {
            EXPECT_FALSE(fs::exists(c.to));
        }
    }
    EXPECT_EQ(Read(elsewhere), "not to be changed");
    // Both files were written in the same way, so their modes began equal; the 0755 asked for, set
    // through the link, would show as a difference.
    EXPECT_EQ(Mode(elsewhere), Mode(source));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link"));
}

// The running program to a memory file system, whatever file system it lies on.
TEST(FileCopyTest, CopiesBetweenFileSystems) {
    struct statvfs shm {};
    if (::statvfs("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/shm";
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path target = fs::path("/dev/shm") / fs::unique_path("ovra-file-copy-%%%%-%%%%-%%%%");
    boost::system::error_code error;
    const bool copied = CopyFileBytes(self, target, false, error);
    const std::string copy = Read(target);
    // Removed after the content is read but before the assertions, so that a failed check leaves
    // no copy in /dev/shm.
    fs::remove(target);
    ASSERT_TRUE(copied) << error.message();
    EXPECT_EQ(copy, Read(self));
}

}  // namespace
}  // namespace ovra::zenkard
