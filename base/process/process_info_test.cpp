#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "base/process/process.h"

namespace ovra {
namespace {

TEST(ProcessInfo, CurrentProcessTidIsTheKernelThreadId) {
    EXPECT_EQ(Process::CurrentProcessTid(), ::getpid());  // the main thread
    int other = 0;
    int kernel = 0;
    std::thread([&] {
        other = Process::CurrentProcessTid();
        kernel = static_cast<int>(::syscall(SYS_gettid));
    }).join();
    EXPECT_EQ(other, kernel);
    EXPECT_NE(other, Process::CurrentProcessTid());
}

TEST(ProcessInfo, MemoryUsageIsResidentPagesInBytes) {
    const uint64_t before = Process::MemoryUsage();
    ASSERT_GT(before, 0u);
    EXPECT_EQ(before % static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)), 0u);
    // Touching 64 MiB makes it resident.
    std::vector<char> block(64u << 20, 1);
    EXPECT_GE(Process::MemoryUsage(), before + (32u << 20));
    EXPECT_EQ(block[12345], 1);
}

}  // namespace
}  // namespace ovra
