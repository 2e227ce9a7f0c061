// exit() on one thread while others fork again and again, with the process-wide signal
// manager in use, also in a program whose other libraries have fork hooks that the exit drops:
// the process ends with the exit's code, neither aborting nor hanging, and every child of
// those forks ends as it would without the exit. The two meet in a small share of runs, so
// each case is a fresh run of a helper program many times over, several at once. And the
// program's own exit steps that fork on a worker: their forks are not held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/text/sanitizers.h"

extern char** environ;

namespace ovra {
namespace {

// How long one run may take before it counts as hung, however busy the machine.
constexpr auto kRunLimit = std::chrono::minutes(1);

// What became of one run. The text of a failed one says what happened and what the run wrote
// to its error output.
struct RunOutcome {
    std::string kind = "ended";
    std::string text;
};

bool HasEnded(pid_t pid, int& status, pid_t& reaped, std::chrono::steady_clock::time_point limit) {
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// Starts the helper with `args` in a process group of its own, its output and error output
// into the files named; the process id, or -1 with `error` set.
pid_t StartHelper(const std::wstring& helper, const std::vector<std::string>& args,
                  const std::string& output, const std::string& errors, int& error) {
    const std::string path(helper.begin(), helper.end());
    std::vector<const char*> argv{path.c_str()};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    error = posix_spawn(&pid, path.c_str(), &actions, &attributes, const_cast<char**>(argv.data()),
                        environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// Runs the helper's exit beside forks, then collects the children it left: this program is
// their subreaper, and each must end with 0 as well.
RunOutcome RunOnce(const std::wstring& helper, const std::string& where, const std::string& beside,
                   long delayUs, const std::string& errors) {
    int error = 0;
    const pid_t pid =
        StartHelper(helper, {"exit-beside-forks", where, beside, std::to_string(delayUs)},
                    "/dev/null", errors, error);
    if (pid < 0) return {"not started", strerror(error)};

    RunOutcome outcome;
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    pid_t reaped = 0;
    if (!HasEnded(pid, status, reaped, limit)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        outcome = {"hung", "still running after a minute"};
    } else if (reaped != pid) {
        outcome = {"lost", "waitpid failed: " + std::string(strerror(errno))};
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) {
        outcome = {"aborted", DescribeStatus(status)};
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome = {"failed", DescribeStatus(status)};
    }
    // Its children: the forks' and the processes' it started, all in its group.
    for (;;) {
        int childStatus = 0;
        pid_t child = 0;
        if (!HasEnded(-pid, childStatus, child, limit)) {
            kill(-pid, SIGKILL);
            if (outcome.kind == "ended")
                outcome = {"child hung", "a child still ran after a minute"};
            continue;
        }
        if (child < 0) break;  // none left
        if ((!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) && outcome.kind == "ended")
            outcome = {"child failed", "a child ended with " + DescribeStatus(childStatus)};
    }
    if (outcome.kind != "ended") outcome.text += "\n" + testing::ReadFile(errors);
    return outcome;
}

struct Row {
    const char* what;
    const char* where;
    const char* beside;
    const wchar_t* helper = OVRA_PROCESS_TEST_HELPER;
    // A hook of 1.5 s makes each run that long; the exit meets it in nearly every run.
    int runs = 250;
};

// Aborts came in about one run of a hundred (nine in a hundred with the communication
// library); a few hundred runs per row show them.
TEST(ExitBesideForkTest, TheExitEndsTheProcessAndEveryChildEnds) {
#if defined(OVRA_THREAD_SANITIZER)
    // Each fork's child starts the signal thread again, which ThreadSanitizer ends it for. And
    // its fork takes the sanitizer's own locks before the prepare hooks run and hides what they
    // do: a hook waiting at the fork gate for the exit then deadlocks with the sanitizer.
    GTEST_SKIP() << "ThreadSanitizer ends a fork child of a threaded process that starts a "
                    "thread, and holds its own locks while the fork's prepare hooks wait";
#endif
    std::vector<Row> rows = {
        {"signal manager alone", "main", "alone"},
        {"with an asynchronous sink", "main", "sink"},
        {"with processes started beside the forks", "main", "process"},
        {"exit from a signal handler", "handler", "alone"},
        {"four forking threads, the communication library loaded", "main", "forkers",
         OVRA_PROCESS_TEST_HELPER_COMMUNICATION},
        {"a hook of 1.5 s, GnuTLS and p11-kit finalised first", "main", "slow-hook",
         OVRA_PROCESS_TEST_HELPER_TLS, 80},
        {"signal manager alone, the exit's step registered by the first fork", "main", "alone",
         OVRA_PROCESS_TEST_HELPER_WITHOUT_EXIT_STEP},
    };
#if defined(OVRA_ADDRESS_SANITIZER)
    // This sanitizer's allocator, unlike the C library's, is not locked around a fork: a
    // child whose hooks allocate while the sink's worker refills its cache waits for ever on
    // the lock the worker held. Hangs of that kind are the runtime's; the other rows still run.
    std::erase_if(rows, [](const Row& row) { return std::string(row.beside) == "sink"; });
    std::cout << "Left out under AddressSanitizer: with an asynchronous sink\n";
#endif
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    testing::TempDir dir;

    // Rows interleaved, so each sees the machine as busy as the others; the delay before the
    // exit spreads over 0.5 to 3.5 ms within each row.
    struct Run {
        int row;
        int index;
    };
    const int rowCount = static_cast<int>(rows.size());
    int most = 0;
    for (const Row& row : rows) most = std::max(most, row.runs);
    std::vector<Run> runs;
    for (int index = 0; index < most; ++index) {
        for (int r = 0; r < rowCount; ++r)
            if (index < rows[r].runs) runs.push_back({r, index});
    }
    const int total = static_cast<int>(runs.size());
    std::vector<RunOutcome> outcomes(total);
    std::atomic<int> next{0};
    auto worker = [&](int slot) {
        const std::string errors = (dir / ("errors" + std::to_string(slot))).string();
        for (int i = next++; i < total; i = next++) {
            const Row& row = rows[runs[i].row];
            const long delayUs = 500 + (runs[i].index * 1009L) % 3001;
            outcomes[i] = RunOnce(row.helper, row.where, row.beside, delayUs, errors);
        }
    };
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8);
    std::vector<std::thread> threads;
    for (int slot = 0; slot < workers; ++slot) threads.emplace_back(worker, slot);
    for (auto& thread : threads) thread.join();
    prctl(PR_SET_CHILD_SUBREAPER, 0);

    std::ostringstream table;
    bool allEnded = true;
    for (int r = 0; r < rowCount; ++r) {
        std::map<std::string, int> counts;
        const RunOutcome* firstFailure = nullptr;
        for (int i = 0; i < total; ++i) {
            if (runs[i].row != r) continue;
            ++counts[outcomes[i].kind];
            if (outcomes[i].kind != "ended" && !firstFailure) firstFailure = &outcomes[i];
        }
        table << rows[r].what << ":";
        for (const auto& [kind, count] : counts) table << " " << kind << " " << count;
        table << "\n";
        if (firstFailure) {
            allEnded = false;
            table << "  first: " << firstFailure->kind << ", " << firstFailure->text << "\n";
        }
    }
    EXPECT_TRUE(allEnded) << table.str();
    if (allEnded) std::cout << table.str();
}

// An exit handler or a static destructor of the program hands clean-up commands to a worker,
// which starts them by fork and exec, and waits for it: none of those forks is held, so such an
// exit ends as fast as one without forks. A fork made as the loader finalises the libraries
// still is, and so is one of a program that includes none of the headers, which bring the
// program the step that registers the exit's step as it starts; the copy of that step in a
// library of one's own registers nothing. Each case's exit step prints how many of its forks
// the exit held.
TEST(ExitBesideForkTest, OnlyForksMadeAsTheLoaderFinalisesAreHeld) {
    struct Case {
        const char* what;
        const wchar_t* helper;
        std::vector<std::string> args;
        const char* expected;
        // Each held fork is held 2 s.
        int runs = 10;
    };
    const auto steps = [](const char* where, int forks) {
        return std::vector<std::string>{"exit-step-forks", where, std::to_string(forks)};
    };
    const Case cases[] = {
        {"an exit handler registered before the first fork", OVRA_PROCESS_TEST_HELPER,
         steps("atexit", 3), "held 0 of 3"},
        {"a static object's destructor", OVRA_PROCESS_TEST_HELPER, steps("static", 3),
         "held 0 of 3"},
        {"a static made on first use before the first fork", OVRA_PROCESS_TEST_HELPER,
         steps("local-static", 3), "held 0 of 3"},
        {"an exit handler, GnuTLS and p11-kit finalised first", OVRA_PROCESS_TEST_HELPER_TLS,
         steps("atexit", 3), "held 0 of 3"},
        {"the program's destructor, which the loader runs", OVRA_PROCESS_TEST_HELPER,
         steps("loader", 1), "held 1 of 1", 2},
        // The library, which starts before the program, includes the headers too: a step it
        // registered would run only after the loader's finalisation.
        {"the program's destructor, with a library of its own that includes the headers",
         OVRA_PROCESS_TEST_HELPER_LIBRARY, steps("loader", 1), "held 1 of 1", 2},
        {"an exit handler, with a library of its own that includes the headers",
         OVRA_PROCESS_TEST_HELPER_LIBRARY, steps("atexit", 3), "held 0 of 3"},
        // As docs/libraries.md says of a program that includes none of the headers.
        {"an exit handler, the exit's step registered by the first fork",
         OVRA_PROCESS_TEST_HELPER_WITHOUT_EXIT_STEP, steps("atexit", 1), "held 1 of 1", 2},
        // The exit handler comes after the loaded library's start-up step: were the step
        // registered there, the handler would run before it.
        {"an exit handler, after loading a library that includes the headers",
         OVRA_PROCESS_TEST_HELPER_WITHOUT_EXIT_STEP,
         {"exit-step-forks", "atexit", "1", OVRA_PROCESS_TEST_LIBRARY},
         "held 1 of 1",
         2},
    };
    testing::TempDir dir;
    const std::string output = (dir / "output").string();
    const std::string errors = (dir / "errors").string();
    for (const Case& c : cases) {
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run));
            int error = 0;
            const pid_t pid = StartHelper(c.helper, c.args, output, errors, error);
            ASSERT_GT(pid, 0) << strerror(error);
            int status = 0;
            pid_t reaped = 0;
            if (!HasEnded(pid, status, reaped, std::chrono::steady_clock::now() + kRunLimit)) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "still running after a minute";
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << DescribeStatus(status) << "\n"
                << testing::ReadFile(errors);
            const std::string printed = testing::ReadFile(output);
            EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
        }
    }
}

}  // namespace
}  // namespace ovra
