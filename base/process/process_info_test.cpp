#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process.h"
#include "base/process/process_test_support.h"

namespace ovra {
namespace {

TEST(ProcessInfoTest, Ids) {
    EXPECT_EQ(Process::CurrentProcessPid(), getpid());
    EXPECT_EQ(Process::CurrentProcessSid(), getsid(0));
}

TEST(ProcessInfoTest, CurrentProcessTidIsTheKernelThreadId) {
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

TEST(ProcessInfoTest, MemoryUsageIsResidentPagesInBytes) {
    const uint64_t before = Process::MemoryUsage();
    ASSERT_GT(before, 0u);
    EXPECT_EQ(before % static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)), 0u);
    // Touching 64 MiB makes it resident.
    std::vector<char> block(64u << 20, 1);
    EXPECT_GE(Process::MemoryUsage(), before + (32u << 20));
    EXPECT_EQ(block[12345], 1);
}

TEST(ProcessInfoTest, SharedMemoryUsageIsAPositiveMultipleOfThePageSize) {
    const uint64_t size = Process::SharedMemoryUsage();
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)), 0u);
}

TEST(ProcessInfoTest, AfterAForkTheChildReportsItsOwnSize) {
    Process::MemoryUsage();  // the statistics reader exists before the fork
    constexpr std::size_t kGrowth = 16 << 20;
    const pid_t pid = fork();
    if (pid == 0) {
        // A reader still on the parent's statistics would not see the child grow.
        const uint64_t before = Process::MemoryUsage();
        std::vector<char> block(kGrowth);
        std::memset(block.data(), 1, block.size());
        const bool grew = Process::MemoryUsage() >= before + kGrowth / 2;
        _exit(grew && block[kGrowth - 1] == 1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessInfoTest, MemoryUsageReportWritesOneLine) {
    struct Case {
        const wchar_t* tag;
        const char* prefix;
    };
    const Case cases[] = {{L"", "[Memory consumption] "},
                          {L"загрузка", "[Memory consumption][загрузка] "}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        Process::MemoryUsageReport(L"после чтения", c.tag);
        const std::string log = ::testing::internal::GetCapturedStderr();
        const auto at = log.find(c.prefix);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find(" MB после чтения\n", at), std::string::npos) << log;
    }
}

TEST(ProcessInfoTest, IsProcessAlive) {
    EXPECT_TRUE(Process::IsProcessAlive(getpid()));
    EXPECT_FALSE(Process::IsProcessAlive(0)) << "0 names a process group, not a process";
    Process child = Process::RunInConsole(L"exit 0", {}, 0, L"", false);
    const int pid = child.Pid();
    ASSERT_TRUE(child.Wait(boost::posix_time::milliseconds(testing::kLimitMs)));
    EXPECT_FALSE(Process::IsProcessAlive(pid));
}

}  // namespace
}  // namespace ovra
