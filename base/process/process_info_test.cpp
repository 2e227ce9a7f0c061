#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

TEST(ProcessInfo, MemoryUsageInAForkedChildIsTheChildsOwn) {
    ASSERT_GT(Process::MemoryUsage(), 0u);  // the parent reads its figure before the fork
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Growing the child must show in its own figure, not in the parent's.
        const uint64_t before = Process::MemoryUsage();
        std::vector<char> block(64u << 20, 1);
        const uint64_t after = Process::MemoryUsage();
        std::_Exit(block[7] == 1 && after >= before + (32u << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessInfo, ProcessIdAndEnvironmentVariables) {
    EXPECT_EQ(Process::CurrentProcessPid(), ::getpid());
    setenv("OVRA_PROCESS_TEST_VAR", "значение", 1);
    EXPECT_EQ(Process::GetEnvVar(L"OVRA_PROCESS_TEST_VAR"), L"значение");
    setenv("OVRA_PROCESS_TEST_VAR", "bad \xFF", 1);
    EXPECT_EQ(Process::GetEnvVar(L"OVRA_PROCESS_TEST_VAR"), L"bad \xFFFD");
    unsetenv("OVRA_PROCESS_TEST_VAR");
    EXPECT_EQ(Process::GetEnvVar(L"OVRA_PROCESS_TEST_VAR"), L"");
}

}  // namespace
}  // namespace ovra
