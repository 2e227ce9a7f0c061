/*
 * Checks what Process reports about the running process and its surroundings: ids, memory sizes,
 * liveness, display session, login name and environment variables. Expected values come from a
 * second source where there is one, such as getpid, sysconf or a raw system call, and otherwise
 * from values the test has set itself. The environment, the global locale and stderr belong to the
 * whole process, so tests change or capture them through scope objects, the last test through
 * setenv and unsetenv.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process.h"
#include "base/process/process_test_support.h"
#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/test_global_locale.h"

namespace ovra {
namespace {

using ovra::testing::ScopedEnv;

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
        // Asks the kernel directly, so the expected id does not depend on the code under test.
        kernel = static_cast<int>(::syscall(SYS_gettid));
    }).join();
    EXPECT_EQ(other, kernel);
    // The main thread is still running, so its id cannot have been reused for the other thread; a
    // value cached once per process would fail here.
    EXPECT_NE(other, Process::CurrentProcessTid());
}

TEST(ProcessInfoTest, MemoryUsageIsResidentPagesInBytes) {
    const uint64_t before = Process::MemoryUsage();
    ASSERT_GT(before, 0u);
    EXPECT_EQ(before % static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)), 0u);
    // Touching 64 MiB makes it resident.
    std::vector<char> block(64u << 20, 1);
    // Only half of the 64 MiB is demanded, which leaves room for other pages of the process to
    // stop being resident between the two readings.
    EXPECT_GE(Process::MemoryUsage(), before + (32u << 20));
    // Reading the block after the measurement gives its contents a use, so the allocation and the
    // filling cannot be optimised away.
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
        // The threshold is 8 MiB of the 16 MiB written, again with slack for unrelated changes.
        const bool grew = Process::MemoryUsage() >= before + kGrowth / 2;
        // A failed expectation recorded in the child would stay in the child's copy of the test
        // state, so the verdict travels as the exit status. _exit also skips the exit handlers and
        // buffered output copied from the parent.
        _exit(grew && block[kGrowth - 1] == 1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED is false for a child ended by a signal, so a crash fails the test as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessInfoTest, MemoryUsageReportWritesOneLine) {
    struct Case {
        const wchar_t* tag;
        const char* prefix;
    };
    // An empty tag leaves out the second pair of brackets altogether instead of printing an empty
    // one.
    const Case cases[] = {{L"", "[Memory consumption] "},
                          {L"загрузка", "[Memory consumption][загрузка] "}};
    for (const auto& c : cases) {
        testing::StderrCapture capture;
        Process::MemoryUsageReport(L"после чтения", c.tag);
        const std::string log = capture.Finish();
        const auto at = log.find(c.prefix);
        ASSERT_NE(at, std::string::npos) << log;
        // The search starts at the prefix, so the text must come after it; other output captured
        // earlier does no harm.
        EXPECT_NE(log.find(" MB после чтения\n", at), std::string::npos) << log;
    }
}

// The size is a classic number whatever locale the program set ("12,5" under ru_RU).
TEST(ProcessInfoTest, MemoryUsageReportNumberIsClassic) {
    for (const char* locale : test::kUserLocales) {
        SCOPED_TRACE(locale);
        // Declared outside the block so that matching happens after the scope objects are gone:
        // std::regex takes the global locale when it is constructed.
        std::string log;
        {
            test::GlobalLocaleScope scope(locale);
            testing::StderrCapture capture;
            Process::MemoryUsageReport(L"после чтения", L"");
            log = capture.Finish();
        }
        // Digits must run from the bracket up to " MB" with at most one point: "12" and "12.5"
        // match, while "1,234.5" does not.
        const std::regex line("\\[Memory consumption\\] [0-9]+(\\.[0-9]+)? MB после чтения\n");
        EXPECT_TRUE(std::regex_search(log, line)) << log;
    }
}

TEST(ProcessInfoTest, IsProcessAlive) {
    EXPECT_TRUE(Process::IsProcessAlive(getpid()));
    EXPECT_FALSE(Process::IsProcessAlive(0)) << "0 names a process group, not a process";
    Process child = Process::RunInConsole(L"exit 0", {}, 0, L"", false);
    const int pid = child.Pid();
    ASSERT_TRUE(child.Wait(boost::posix_time::milliseconds(testing::kLimitMs)));
    // The wait may learn of the end before the signal thread collects the child, which
    // until then is still there to be signalled.
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kLimitMs);
    // The time limit keeps a child that is never collected from hanging the test; the expectation
    // after the loop then fails.
    while (Process::IsProcessAlive(pid) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(Process::IsProcessAlive(pid));
}

TEST(ProcessInfoTest, GuiSessionIsTheDisplayNumber) {
    struct Case {
        const char* display;  // null: unset
        int session;
    };
    // The session is the number between the colon and an optional dot, so "host:12.1" gives 12. An
    // unset variable, a missing colon or nothing after the colon gives -1 without an exception.
    const Case cases[] = {{":1", 1},         {":0", 0},     {":0.1", 0},      {"host:10.0", 10},
                          {"host:12.1", 12}, {"host:", -1}, {"no-colon", -1}, {nullptr, -1}};
    for (const auto& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(Process::CurrentProcessGuiSid(), c.session) << (c.display ? c.display : "unset");
    }
}

TEST(ProcessInfoTest, AMalformedDisplayThrows) {
    {
        ScopedEnv display("DISPLAY", "host.example.com:0");
        // Caught by hand because the code and the text are checked too; ADD_FAILURE covers a call
        // that returns normally.
        try {
            Process::CurrentProcessGuiSid();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), 0);
            EXPECT_EQ(e.ErrorMessage(),
                      L"Ошибка при получении графической сессии процесса: неправильный формат "
                      L"DISPLAY из env.");
        }
    }
    // One value is not a number and the other exceeds the 32-bit int maximum of 2147483647; both
    // surface as the conversion error, not as -1.
    for (const char* value : {":x", ":99999999999"}) {
        ScopedEnv display("DISPLAY", value);
        EXPECT_THROW(Process::CurrentProcessGuiSid(), DeStringifyError) << value;
    }
}

TEST(ProcessInfoTest, UserNameIsTheLoginName) {
    char name[256];
    // getlogin_r fails when the process has no login name, for instance without a controlling
    // terminal; an empty name is expected then.
    const std::wstring expected =
        getlogin_r(name, sizeof name) == 0 ? std::wstring(name, name + std::strlen(name)) : L"";
    EXPECT_EQ(Process::UserName(), expected);
}

TEST(ProcessInfoTest, EnvironmentEntries) {
    ScopedEnv mark("OVRA_PROCESS_INFO_MARK", "значение");
    const auto entries = Process::GetEnvVars();
    EXPECT_NE(std::find(entries.begin(), entries.end(), L"OVRA_PROCESS_INFO_MARK=значение"),
              entries.end());

    const auto added = Process::AddEnvVars({L"A=1", L"OVRA_PROCESS_INFO_MARK=другое"});
    // Two more entries although one of the names is already set: additions are appended, not
    // merged. The assertion also guards the element accesses and std::equal below, which would
    // read out of range on a shorter list.
    ASSERT_EQ(added.size(), entries.size() + 2);
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), added.begin()));
    EXPECT_EQ(added[entries.size()], L"A=1");
    EXPECT_EQ(added.back(), L"OVRA_PROCESS_INFO_MARK=другое") << "nothing is replaced";
    EXPECT_EQ(Process::AddEnvVar(L"B=2").back(), L"B=2");
}

TEST(ProcessInfoTest, AnEnvironmentEntryThatIsNoUtf8Throws) {
    // Neither byte can occur in UTF-8. A single undecodable entry makes the whole listing throw
    // instead of being skipped.
    ScopedEnv bad("OVRA_PROCESS_INFO_BAD", "\xff\xfe");
    EXPECT_THROW(Process::GetEnvVars(), EncodeException);
}

}  // namespace
}  // namespace ovra

// Stands outside the namespaces, hence the qualified names, and in a suite of its own that the
// filter ProcessInfoTest.* does not select.
TEST(ProcessInfo, EnvironmentVariableIsDecodedFromUtf8) {
    setenv("OVRA_PROCESS_TEST_VAR", "значение", 1);
    EXPECT_EQ(ovra::Process::GetEnvVar(L"OVRA_PROCESS_TEST_VAR"), L"значение");
    // The last argument makes setenv replace the value set above; with 0 the valid text would
    // remain and nothing would throw.
    setenv("OVRA_PROCESS_TEST_VAR", "bad \xFF", 1);
    EXPECT_THROW(ovra::Process::GetEnvVar(L"OVRA_PROCESS_TEST_VAR"), ovra::Exception);
    unsetenv("OVRA_PROCESS_TEST_VAR");
    // An unset variable reads as an empty string and is not an error.
    EXPECT_EQ(ovra::Process::GetEnvVar(L"OVRA_PROCESS_TEST_VAR"), L"");
}
