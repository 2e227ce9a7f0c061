#include "rpc/memory_buffer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"
#include "base/text/exception.h"

namespace ovra::rpc {
namespace {

TEST(MemoryBufferTest, SmallBuffersLiveInTheHeap) {
    MemoryBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Resize(4);
    EXPECT_EQ(buffer.Size(), 4u);
    EXPECT_FALSE(buffer.IsMapped());
    std::memcpy(buffer.Data(), "abc", 4);
    buffer.Resize(100);
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "abc");
}

TEST(MemoryBufferTest, LargeBuffersMoveToAnUnlinkedFileAndStayThere) {
    MemoryBuffer buffer;
    buffer.Resize(MemoryBuffer::kMaxHeapSize);
    EXPECT_FALSE(buffer.IsMapped());
    std::memcpy(buffer.Data(), "head", 5);
    static_cast<char*>(buffer.Data())[MemoryBuffer::kMaxHeapSize - 1] = 'z';

    buffer.Resize(MemoryBuffer::kMaxHeapSize + 1);
    ASSERT_TRUE(buffer.IsMapped());
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "head");
    EXPECT_EQ(static_cast<const char*>(buffer.Data())[MemoryBuffer::kMaxHeapSize - 1], 'z');

    buffer.Resize(2 * MemoryBuffer::kMaxHeapSize);
    static_cast<char*>(buffer.Data())[2 * MemoryBuffer::kMaxHeapSize - 1] = 'y';
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "head");

    buffer.Resize(16);
    EXPECT_TRUE(buffer.IsMapped());
    EXPECT_EQ(buffer.Size(), 16u);
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "head");
}

constexpr uint64_t kMiB = 1024 * 1024;

// How the child below ended: 0 when the buffer refused with an ovra::Exception and kept
// its data, kNotRefused when it took more than the disk holds and wrote it all.
constexpr int kNotRefused = 3;
constexpr int kNoPrivateMount = 4;

// Runs `body` in a child with a mount namespace of its own (tests run as root) whose
// temporary folder is a new file system of `type` mounted with `options`; gives the child's
// exit code, 128 + the signal that ended it, or kNoPrivateMount.
int RunOnPrivateTemporaryFolder(const char* type, const std::string& options,
                                const std::function<int()>& body) {
    const std::string folder =
        filesystem::detail::PathFromText(StringView(filesystem::TemporaryPath())).string();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(type, folder.c_str(), type, 0, options.c_str()) != 0)
            ::_exit(kNoPrivateMount);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// On a tmpfs of `diskMiB` the buffer is filled to `firstMiB` and then resized to
// `secondMiB` and written through. Space the file was never given ends the process with
// SIGBUS on the first write to it.
int ResizeOnSmallDisk(uint64_t diskMiB, uint64_t firstMiB, uint64_t secondMiB) {
    const std::string options = "size=" + std::to_string(diskMiB) + "m,mode=1777";
    return RunOnPrivateTemporaryFolder("tmpfs", options, [=] {
        MemoryBuffer buffer;
        try {
            buffer.Resize(firstMiB * kMiB);
            std::memset(buffer.Data(), 'a', firstMiB * kMiB);
        } catch (const Exception&) {
            return 1;
        }
        try {
            buffer.Resize(secondMiB * kMiB);
            std::memset(buffer.Data(), 'b', secondMiB * kMiB);
            return kNotRefused;
        } catch (const Exception&) {
            const auto* data = static_cast<const char*>(buffer.Data());
            const bool kept = buffer.Size() == firstMiB * kMiB && data[0] == 'a' &&
                              data[firstMiB * kMiB - 1] == 'a';
            return kept ? 0 : 2;
        }
    });
}

TEST(MemoryBufferTest, AFullTemporaryFolderIsAnExceptionAndTheBufferStaysWhole) {
    struct Case {
        const char* name;
        uint64_t diskMiB, firstMiB, secondMiB;
    };
    const Case cases[] = {
        {"moving out of the heap", 24, 1, 60},
        {"growing the file", 64, 52, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = ResizeOnSmallDisk(c.diskMiB, c.firstMiB, c.secondMiB);
        if (result == kNoPrivateMount) GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(result, 0) << "128 + signal, or the child's exit code";
    }
}

// The write calls this process has made so far.
uint64_t WriteCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "syscw:") return value;
    }
    return 0;
}

// ramfs has no fallocate: the C library reserves a range by writing to each of its blocks.
// Each growth must cost the new range only, not the whole file again.
TEST(MemoryBufferTest, GrowingAFileWithoutFallocateWritesOnlyTheNewRange) {
    constexpr uint64_t kSteps = 16;
    const int result = RunOnPrivateTemporaryFolder("ramfs", "mode=1777", [] {
        MemoryBuffer buffer;
        uint64_t size = MemoryBuffer::kMaxHeapSize + kMiB;
        try {
            buffer.Resize(size);
            std::memset(buffer.Data(), 'a', size);
            const uint64_t before = WriteCalls();
            for (uint64_t step = 0; step < kSteps; ++step) buffer.Resize(size += kMiB);
            const uint64_t written = WriteCalls() - before;
            // One write a block of the new range, with room for the odd call elsewhere.
            const uint64_t newBlocks = kSteps * kMiB / 4096;
            const auto* data = static_cast<const char*>(buffer.Data());
            if (data[0] != 'a' || data[MemoryBuffer::kMaxHeapSize] != 'a') return 2;
            return written <= 2 * newBlocks ? 0 : 1;
        } catch (const Exception&) {
            return 3;
        }
    });
    if (result == kNoPrivateMount) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(result, 0) << "1: the whole file was written again at each growth";
}

}  // namespace
}  // namespace ovra::rpc
