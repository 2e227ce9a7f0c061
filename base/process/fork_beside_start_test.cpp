// A fork made while another thread makes process-wide state on first use: the child finds
// that state whole or not yet begun, and may use it, never waiting for a start whose thread
// it does not have. The two meet in a share of the forks, so each case is a fresh run of the
// helper program, whose thread forks again and again across the start, many times over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "base/process/process_test_support.h"
#include "base/text/sanitizers.h"

extern char** environ;

namespace ovra {
namespace {

// The helper's exit status (or a text naming how it ended) and its error output.
std::string RunForkBesideStart(const std::string& what, const std::string& errors) {
    const std::wstring wide = OVRA_PROCESS_TEST_HELPER;
    const std::string path(wide.begin(), wide.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const char* argv[] = {path.c_str(), "fork-beside-start", what.c_str(), nullptr};
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::string("not started: ") + strerror(error);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "not waited for";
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
    // Before the mend, children hung in most runs of the signal manager's case, and in nearly
    // every run of the first log record's (its level, its log context, the reader of the memory
    // usage it records): each run forks some tens of children beside the start.
    const Case cases[] = {{"the signal manager", "signals"},
                          {"the thread id cache", "tid"},
                          {"the first log record", "log", 100},
                          {"the global log context", "context"},
                          {"the reader of the memory usage", "memory", 100}};
    testing::TempDir dir;
    for (const Case& c : cases) {
        int failed = 0;
        std::string first;
        for (int run = 0; run < c.runs; ++run) {
            const std::string outcome = RunForkBesideStart(c.state, (dir / "errors").string());
            if (outcome == "0") continue;
            if (failed++ == 0) first = outcome;
        }
        EXPECT_EQ(failed, 0) << c.what << ", first: " << first;
    }
}

}  // namespace
}  // namespace ovra
