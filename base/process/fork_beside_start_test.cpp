// A fork made while another thread makes process-wide state on first use: the child finds
// that state whole or not yet begun, and may use it, never waiting for a start whose thread
// it does not have. And forks of several threads while others write records: the child finds
// every lock of a record's way free, and may log. The two meet in a share of the forks, so
// each case is a fresh run of the helper program, whose threads fork again and again across
// the start or the records, many times over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "base/process/process_test_support.h"
#include "base/text/sanitizers.h"

extern char** environ;

namespace ovra {
namespace {

// The helper's exit status (or a text naming how it ended) and its error output, for a run of
// `mode` on `what`.
std::string RunHelper(const std::string& mode, const std::string& what, const std::string& errors) {
    const std::wstring wide = OVRA_PROCESS_TEST_HELPER;
    const std::string path(wide.begin(), wide.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // In a process group of its own, which a hung run leaves behind with its children.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const char* argv[] = {path.c_str(), mode.c_str(), what.c_str(), nullptr};
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, path.c_str(), &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::string("not started: ") + strerror(error);
    // It ends its hung children after 10 s; a run still there after two minutes hangs itself.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (reaped == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        while (waitpid(-pid, nullptr, 0) > 0) {
        }
        return "hung: " + testing::ReadFile(errors);
    }
    if (reaped != pid) return "not waited for";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "0";
    const std::string how = WIFEXITED(status)
                                ? "exit code " + std::to_string(WEXITSTATUS(status))
                                : std::string("signal ") + strsignal(WTERMSIG(status));
    return how + ": " + testing::ReadFile(errors);
}

TEST(ForkBesideStartTest, AForkChildNeverWaitsForAStartOfTheParent) {
#if defined(OVRA_THREAD_SANITIZER)
    // Its fork holds the sanitizer's own locks while the hook before it waits for the start,
    // which needs them to start the signal thread: the wait runs out, and the child copies the
    // start half made.
    GTEST_SKIP() << "ThreadSanitizer holds its own locks while a fork waits for a start";
#endif
    struct Case {
        const char* what;
        const char* state;
        int runs = 40;
    };
    // Before the mend, children hung in most runs of the signal manager's case, in nearly
    // every run of the first log record's (its level, its log context, the reader of the memory
    // usage it records), and in about every other run of the first level check's and the first
    // memory report's (the level they read): each run forks some tens of children beside the
    // start.
    const Case cases[] = {{"the signal manager", "signals"},
                          {"the thread id cache", "tid"},
                          {"the first log record", "log", 100},
                          {"the global log context", "context"},
                          {"the reader of the memory usage", "memory", 100},
                          {"the first level check", "level", 20},
                          {"the first memory report", "report", 20}};
    testing::TempDir dir;
    for (const Case& c : cases) {
#if defined(OVRA_ADDRESS_SANITIZER)
        // This sanitizer's allocator is not locked around a fork: the parent delivers its
        // record while the forks go on, and a child whose hooks allocate meanwhile may wait
        // for good on the lock the parent held. Hangs of that kind are the runtime's.
        if (std::string(c.state) == "log" || std::string(c.state) == "report") {
            std::cout << "Left out under AddressSanitizer: " << c.what << "\n";
            continue;
        }
#endif
        // A case ends with its first failed run: each costs the 10 s its hung children get.
        std::string outcome = "0";
        int run = 0;
        for (; run < c.runs && outcome == "0"; ++run)
            outcome = RunHelper("fork-beside-start", c.state, (dir / "errors").string());
        EXPECT_EQ(outcome, "0") << c.what << ", run " << run;
    }
}

// Children forked by three threads while two others write records through the default
// pipeline (its two text files, and a binary package a sink builder adds): each child writes
// a record of its own there, which must not wait for a lock that a writer held as it forked,
// and its line must be in the file. Before the mend most children of every run hung.
TEST(ForkBesideStartTest, AForkChildMayLogBesideAnyRecord) {
#if defined(OVRA_THREAD_SANITIZER) || defined(OVRA_ADDRESS_SANITIZER)
    // Each child allocates while the writers' records take the sanitizer allocator's locks,
    // which its fork does not hold (see above).
    GTEST_SKIP() << "the sanitizer's allocator is not held across a fork";
#endif
    testing::TempDir dir;
    constexpr int kRuns = 10;
    std::string outcome = "0";
    int run = 0;
    for (; run < kRuns && outcome == "0"; ++run) {
        outcome =
            RunHelper("fork-beside-records", (dir / ("packages" + std::to_string(run))).string(),
                      (dir / "errors").string());
    }
    EXPECT_EQ(outcome, "0") << "run " << run;
}

}  // namespace
}  // namespace ovra
