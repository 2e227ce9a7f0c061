#include "base/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_impl.h"
#include "base/process/process_test_support.h"
#include "base/process/semaphore.h"
#include "base/process/signals_manager.h"
#include "base/text/exception.h"
#include "base/text/sanitizers.h"

namespace ovra {
namespace {

namespace pt = boost::posix_time;
using testing::kLimitMs;
using testing::ReadLines;
using testing::TempDir;

const pt::time_duration kLimit = pt::milliseconds(kLimitMs);

// How long each death case below may run before its alarm ends it as hung, however busy the
// machine. Sanitized, they run several times slower: 300 starts beside forks took 97 s under
// AddressSanitizer with the machine busy, and ran out of 120 s in a whole sanitized run.
#if defined(OVRA_ADDRESS_SANITIZER) || defined(OVRA_THREAD_SANITIZER)
constexpr unsigned kDeathCaseSeconds = 900;
#else
constexpr unsigned kDeathCaseSeconds = 120;
#endif

Process Shell(const std::wstring& script, int ipc = IPC_PIPES) {
    return Process::RunInConsole(script, {}, ipc, L"", false);
}

// A child that runs until its standard input is closed, then exits with `code`.
Process BlockedChild(int code = 0, bool breakaway = false) {
    return Process::RunInConsole(L"read line; exit " + std::to_wstring(code), {}, IPC_PIPES, L"",
                                 breakaway);
}

void Release(Process& child) { child.StdIn().close(); }

std::wstring StartErrorOf(const std::function<void()>& start) {
    try {
        start();
    } catch (const Exception& e) {
        return e.ErrorMessage();
    }
    return L"<no exception>";
}

TEST(ProcessTest, ExitCodesOfEndedChildren) {
    struct Case {
        const wchar_t* script;
        int exitCode;
        bool abnormal;
    };
    const Case cases[] = {
        {L"exit 0", 0, false},
        {L"exit 3", 3, false},
        {L"exit 255", 255, false},
        {L"kill -KILL $$", 1000 + SIGKILL, true},
        {L"kill -TERM $$", 1000 + SIGTERM, true},
        {L"kill -SEGV $$", 1000 + SIGSEGV, true},
    };
    for (const auto& c : cases) {
        Process child = Shell(c.script, 0);
        ASSERT_TRUE(child.Wait(kLimit)) << c.script;
        EXPECT_FALSE(child.IsRunning()) << c.script;
        EXPECT_EQ(child.GetExitCode(), c.exitCode) << c.script;
        EXPECT_EQ(child.GetExitStatus(), c.abnormal) << c.script;
    }
}

std::atomic<int> g_ownSigChldCalls{0};
void CountOwnSigChld(int) { g_ownSigChldCalls.fetch_add(1); }

// A SIGCHLD handler the program installs is replaced by the next start, which installs the
// signal manager's again, and is not called for any child's end after it.
TEST(ProcessTest, EveryStartTakesSigchldFromTheProgramsOwnHandlerWhichIsNeverCalled) {
    struct sigaction own {};
    own.sa_handler = &CountOwnSigChld;
    sigemptyset(&own.sa_mask);
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(sigaction(SIGCHLD, &own, nullptr), 0);
        Process child = Shell(L"exit 5", 0);
        // Counted from the start on: a child of an earlier test may end before it.
        g_ownSigChldCalls.store(0);
        ASSERT_TRUE(child.Wait(kLimit)) << start;
        EXPECT_EQ(child.GetExitCode(), 5) << start;
        struct sigaction now {};
        ASSERT_EQ(sigaction(SIGCHLD, nullptr, &now), 0);
        EXPECT_NE(now.sa_handler, &CountOwnSigChld) << start;
        EXPECT_EQ(g_ownSigChldCalls.load(), 0) << start;
    }
}

TEST(ProcessTest, ARunningChildIsNeverTakenForASuccessfulOne) {
    Process child = BlockedChild(0);
    EXPECT_TRUE(child.IsRunning());
    EXPECT_FALSE(child.Wait(pt::milliseconds(0)));
    EXPECT_NE(child.GetExitCode(), 0);
    EXPECT_EQ(child.GetExitCode(), Process::kExitCodeNotEnded);
    EXPECT_FALSE(child.GetExitStatus());

    Release(child);
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 0);
    EXPECT_TRUE(child.Wait(pt::milliseconds(0))) << "an ended child answers at once";
}

TEST(ProcessTest, OutputIsReadToTheEndAfterTheChildEnded) {
    // Less than a pipe's capacity, so the child ends before anything is read.
    Process child = Shell(
        L"i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done; "
        L"echo last words >&2");
    ASSERT_TRUE(child.Wait(kLimit));
    const auto lines = ReadLines(child.StdOut());
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 1999");
    EXPECT_EQ(ReadLines(child.StdErr()), std::vector<std::string>{"last words"});
}

TEST(ProcessTest, OutputLargerThanAPipeIsReadWhileTheChildRuns) {
    Process child = Process::Run(L"seq", {L"1", L"50000"}, IPC_PIPES, L"", false);
    const auto lines = ReadLines(child.StdOut());
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 0);
    ASSERT_EQ(lines.size(), 50000u);
    EXPECT_EQ(lines.back(), "50000");
}

TEST(ProcessTest, InputReachesTheChild) {
    Process child = Shell(L"while read line; do echo \"got $line\"; done");
    child.StdIn() << "one\ntwo\n";
    Release(child);
    EXPECT_EQ(ReadLines(child.StdOut()), (std::vector<std::string>{"got one", "got two"}));
    ASSERT_TRUE(child.Wait(kLimit));
}

TEST(ProcessTest, TheEndOfOutputThrowsOnlyWithoutNonblock) {
    Process blocking = Shell(L"echo a");
    ASSERT_TRUE(blocking.Wait(kLimit));
    std::string line;
    std::getline(blocking.StdOut(), line);
    EXPECT_THROW(std::getline(blocking.StdOut(), line), std::ios_base::failure);

    Process nonblocking = Shell(L"echo a", IPC_PIPES | IPC_NONBLOCK);
    ASSERT_TRUE(nonblocking.Wait(kLimit));
    ASSERT_TRUE(std::getline(nonblocking.StdOut(), line));
    EXPECT_EQ(line, "a");
    EXPECT_FALSE(std::getline(nonblocking.StdOut(), line));
    EXPECT_TRUE(nonblocking.StdOut().eof());
}

std::vector<std::string> EnvironmentOf(const std::vector<std::wstring>& environment) {
    Process child = Process::Run(L"/usr/bin/env", {}, environment, IPC_PIPES, L"", false);
    auto lines = ReadLines(child.StdOut());
    EXPECT_TRUE(child.Wait(kLimit));
    return lines;
}

TEST(ProcessTest, TheChildGetsExactlyTheGivenEnvironment) {
    const auto lines = EnvironmentOf({L"A=1", L"B=x y", L"C=Привет", L"EMPTY="});
    EXPECT_EQ(lines, (std::vector<std::string>{"A=1", "B=x y", "C=Привет", "EMPTY="}));
}

TEST(ProcessTest, AnEmptyEnvironmentIsInherited) {
    setenv("OVRA_PROCESS_TEST_MARK", "inherited", 1);
    const auto lines = EnvironmentOf({});
    unsetenv("OVRA_PROCESS_TEST_MARK");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OVRA_PROCESS_TEST_MARK=inherited"),
              lines.end());
}

// An environment given as bytes reaches the child unchanged, values that are not UTF-8
// included, in place of one given as text; a NUL, which would cut an entry short, fails the
// start.
TEST(ProcessTest, TheChildGetsTheEnvironmentsBytesUnchanged) {
    const std::vector<std::string> bytes = {"RAW=\xff\xfe-\xd0", "TEXT=Привет", "EMPTY="};
    Process child = Process::Run(RunParams(L"/usr/bin/env", {})
                                     .SetEnvironment({L"WIDE=1"})
                                     .SetEnvironmentBytes(bytes)
                                     .SetIPC(IPC_PIPES));
    EXPECT_EQ(ReadLines(child.StdOut()), bytes);
    EXPECT_TRUE(child.Wait(kLimit));

    const std::wstring error = StartErrorOf([] {
        Process::Run(RunParams(L"/usr/bin/env", {})
                         .SetEnvironmentBytes({std::string("CUT=a\0b", 7)})
                         .SetIPC(IPC_PIPES));
    });
    EXPECT_NE(error.find(L"нулевой символ"), std::wstring::npos) << error;
}

TEST(ProcessTest, ArgumentsArePassedUnchanged) {
    const std::vector<std::wstring> args = {
        L"-c", L"printf '%s|' \"$@\"", L"sh", L"a b", L"", L"'quoted'", L"$HOME", L"ёж"};
    Process child = Process::Run(L"sh", args, IPC_PIPES, L"", false);
    EXPECT_EQ(ReadLines(child.StdOut()), std::vector<std::string>{"a b||'quoted'|$HOME|ёж|"});
    ASSERT_TRUE(child.Wait(kLimit));
}

TEST(ProcessTest, TextThatCannotBeConvertedFailsTheStart) {
    const std::wstring bad(1, static_cast<wchar_t>(0xD800));
    EXPECT_NE(StartErrorOf([&] {
                  Process::Run(L"echo", {bad}, IPC_PIPES, L"", false);
              }).find(L"Не удалось запустить дочерний процесс [ echo ]: "),
              std::wstring::npos);
    EXPECT_NE(StartErrorOf([&] {
                  Process::Run(L"echo", {std::wstring(L"a\0b", 3)}, IPC_PIPES, L"", false);
              }).find(L"Не удалось запустить дочерний процесс [ echo ]: "),
              std::wstring::npos);
}

TEST(ProcessTest, WorkingFolder) {
    TempDir dir;
    Process child = Process::Run(L"pwd", {}, IPC_PIPES, dir.Path().wstring(), false);
    EXPECT_EQ(ReadLines(child.StdOut()), std::vector<std::string>{dir.Path().string()});
    ASSERT_TRUE(child.Wait(kLimit));

    EXPECT_EQ(StartErrorOf(
                  [&] { Process::Run(L"pwd", {}, IPC_PIPES, (dir / "missing").wstring(), false); }),
              L"Не удалось сменить рабочую директорию: No such file or directory");
}

TEST(ProcessTest, StartFailuresAreRaisedInTheParent) {
    EXPECT_EQ(
        StartErrorOf([] { Process::Run(L"ovra-no-such-program", {}, IPC_PIPES, L"", false); }),
        L"Не удалось запустить дочерний процесс [ ovra-no-such-program ]: No such file or "
        L"directory");
    EXPECT_EQ(StartErrorOf([] { Process::StartDetached(L"/ovra/no/such/program", {}, L""); }),
              L"Не удалось запустить дочерний процесс [ /ovra/no/such/program ]: No such file or "
              L"directory");
}

TEST(ProcessTest, AProgramWithoutExecutePermissionIsReportedAndLeftAlone) {
    TempDir dir;
    const auto script = dir / "script.sh";
    testing::WriteFile(script, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(script.c_str(), 0644), 0);
    EXPECT_EQ(StartErrorOf([&] { Process::Run(script.wstring(), {}, IPC_PIPES, L"", false); }),
              L"Не удалось запустить дочерний процесс [ " + script.wstring() +
                  L" ]: файл не является исполняемым");
    struct stat status {};
    ASSERT_EQ(stat(script.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "the file's mode must not change";
}

// A file the kernel cannot run is never handed to a shell: the start fails, so a broken
// program cannot pass for a started one. The marker shows whether a shell ran the text.
TEST(ProcessTest, AFileWithoutAnInterpreterLineFailsTheStartInsteadOfRunningInAShell) {
    TempDir dir;
    const auto marker = dir / "ran";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"no interpreter line", "touch '" + marker.string() + "'\nexit 0\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const auto program = dir / c.name;
        testing::WriteFile(program, c.content);
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        for (const bool detached : {false, true}) {
            EXPECT_EQ(StartErrorOf([&] {
                          if (detached) {
                              Process::StartDetached(program.wstring(), {}, L"");
                          } else {
                              Process::Run(program.wstring(), {}, IPC_PIPES, L"", false);
                          }
                      }),
                      L"Не удалось запустить дочерний процесс [ " + program.wstring() +
                          L" ]: Exec format error")
                << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A name without a slash is looked up in the search path only, never in the working folder.
TEST(ProcessTest, ANameWithoutASlashIsFoundInTheSearchPathOnly) {
    TempDir dir;
    testing::WriteFile(dir / "ovra-path-probe", "#!/bin/sh\nexit 7\n");
    ASSERT_EQ(chmod((dir / "ovra-path-probe").c_str(), 0755), 0);
    EXPECT_EQ(
        StartErrorOf([&] { Process::Run(L"ovra-path-probe", {}, 0, dir.Path().wstring(), false); }),
        L"Не удалось запустить дочерний процесс [ ovra-path-probe ]: No such file or "
        L"directory");

    const std::string saved = std::getenv("PATH");
    setenv("PATH", ("/ovra/missing::" + dir.Path().string()).c_str(), 1);
    Process child = Process::Run(L"ovra-path-probe", {}, 0, L"", false);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 7);
}

TEST(ProcessTest, BuildConsoleRunParams) {
    const auto params = RunParams::BuildConsoleRunParams(L"echo 'a b' | wc -c");
    EXPECT_EQ(params.Command(), L"sh");
    EXPECT_EQ(params.Args(), (std::vector<std::wstring>{L"-c", L"echo 'a b' | wc -c"}));
    EXPECT_EQ(params.IPC(), IPC_PIPES);
    EXPECT_TRUE(params.Environment().empty());
    EXPECT_TRUE(params.CurrentDir().empty());
    EXPECT_FALSE(params.BreakawayFromJob());
}

TEST(ProcessTest, WithoutPipesTheChildReadsTheEndOfInputAtOnce) {
    Process child = Shell(L"if read line; then exit 5; else exit 7; fi", 0);
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 7);
}

TEST(ProcessTest, KeepStdoutLeavesOutputOnTheCallersStdoutAndDiscardsErrors) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Process child = Shell(L"echo to-stdout; echo to-stderr >&2", IPC_KEEP_STDOUT);
    const bool ended = child.Wait(kLimit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(out, "to-stdout\n");
    EXPECT_EQ(err.find("to-stderr"), std::string::npos);
}

TEST(ProcessTest, OnlyTheChildsStandardDescriptorsSurvive) {
    // A descriptor of the parent without close-on-exec must not reach the program.
    // Far above what ls opens itself, so that its own descriptor cannot be taken for it.
    const int opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int leaked = fcntl(opened, F_DUPFD, 200);
    close(opened);
    ASSERT_GE(leaked, 200);
    Process child = Shell(L"ls /proc/self/fd");
    const auto lines = ReadLines(child.StdOut());
    ASSERT_TRUE(child.Wait(kLimit));
    close(leaked);
    // 0, 1, 2 and the descriptor ls opens to read the folder.
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), std::to_string(leaked)), lines.end());
}

TEST(ProcessTest, BreakawayMakesTheChildLeadItsOwnProcessGroup) {
    for (const bool breakaway : {false, true}) {
        Process child = BlockedChild(0, breakaway);
        const pid_t group = getpgid(child.Pid());
        EXPECT_EQ(group, breakaway ? child.Pid() : getpgrp()) << "breakaway " << breakaway;
        EXPECT_EQ(getsid(child.Pid()), getsid(0)) << "the child stays in the caller's session";
        Release(child);
        ASSERT_TRUE(child.Wait(kLimit));
    }
}

TEST(ProcessTest, AnEmptyHandle) {
    Process empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.Pid(), 0);
    EXPECT_FALSE(empty.IsRunning());
    empty.SendKillSignal();  // must not signal the caller's process group
    EXPECT_TRUE(empty.Kill());
}

TEST(ProcessTest, HandlesMove) {
    Process child = Shell(L"exit 4", 0);
    const int pid = child.Pid();
    Process moved(std::move(child));
    EXPECT_EQ(moved.Pid(), pid);
    Process assigned;
    assigned = std::move(moved);
    ASSERT_TRUE(assigned.Wait(kLimit));
    EXPECT_EQ(assigned.GetExitCode(), 4);
}

TEST(ProcessTest, KillEndsAChildThatStopsOnSigterm) {
    Process child = BlockedChild();
    EXPECT_TRUE(child.Kill());
    EXPECT_EQ(child.GetExitCode(), 1000 + SIGTERM);
    EXPECT_TRUE(child.Kill()) << "an ended child";
}

// The failures of waits and kills of a child run by a handler on the signal thread.
int FailuresOfWaitsInASignalHandler() {
    struct Case {
        const char* what;
        std::function<bool(Process&)> act;
    };
    const Case cases[] = {
        {"SIGTERM, then Wait",
         [](Process& child) {
             ::kill(child.Pid(), SIGTERM);
             return child.Wait(pt::seconds(20));
         }},
        {"Kill", [](Process& child) { return child.Kill(); }},
    };
    int failures = 0;
    for (const Case& c : cases) {
        Process child = BlockedChild();
        std::atomic<int> outcome{-1};
        auto& signals = SignalsManager::Instance();
        const auto handle = signals.DoAddHandler(SIGUSR1, [&](int) {
            const auto start = std::chrono::steady_clock::now();
            const bool ended = c.act(child);
            // Well before the wait's limit: the child ended at once.
            const bool soon = std::chrono::steady_clock::now() - start < std::chrono::seconds(15);
            outcome = ended && soon && child.GetExitCode() == 1000 + SIGTERM ? 1 : 0;
        });
        signals.OnSignal(SIGUSR1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (outcome < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (outcome != 1) {
            std::fprintf(stderr, "%s: %d\n", c.what, outcome.load());
            ++failures;
        }
        signals.RemoveHandler(handle);
    }
    return failures;
}

// A handler on the signal thread waits for its child or kills it: the SIGCHLD pass that would
// report the end runs on that same thread, so the wait looks at the child itself. A wait that
// never ends would stall the run: the case runs in a fresh run of the program, bounded.
TEST(ProcessDeathTest, WaitsAndKillsWorkInsideASignalHandler) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(kDeathCaseSeconds);
            std::_Exit(FailuresOfWaitsInASignalHandler());
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// The failures of waits and kills of a child that ended after the signal manager stopped
// for good, as it does at a quick exit: nothing reaps the child, which must not count as
// running for ever.
int FailuresOfWaitsWithTheSignalManagerStopped() {
    struct Case {
        const char* what;
        std::function<bool(Process&)> act;
    };
    const Case cases[] = {
        {"Wait without a limit", [](Process& child) { return child.Wait(pt::pos_infin); }},
        {"Kill", [](Process& child) { return child.Kill(); }},
    };
    std::vector<Process> children;
    for (std::size_t i = 0; i < std::size(cases); ++i) children.push_back(BlockedChild(3));
    SignalsManager::Instance().Disable();
    int failures = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Release(children[i]);
        // Until the child has ended, left unreaped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(children[i].Pid()), &info,
                        WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool ended = cases[i].act(children[i]);
        if (!ended || children[i].GetExitCode() != 3) {
            std::fprintf(stderr, "%s: %d, exit code %d\n", cases[i].what, ended,
                         children[i].GetExitCode());
            ++failures;
        }
    }
    return failures;
}

// Disabling is for good, and a wait that never ends would stall the run: the case runs in
// a fresh run of the program, bounded.
TEST(ProcessDeathTest, WaitsAndKillsEndWhileTheSignalManagerIsStopped) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(kDeathCaseSeconds);
            std::_Exit(FailuresOfWaitsWithTheSignalManagerStopped());
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Of `runs` children that exit with 7, started and waited for while another thread forks
// again and again, how many were reported ended without that exit code.
int WrongExitCodesBesideForks(int runs) {
    // Built before the forks begin: the waits beside them are what is looked at here.
    SignalsManager::Instance();
    std::atomic<bool> done{false};
    std::atomic<int> forks{0};
    std::thread forker([&] {
        while (!done) {
            const pid_t pid = ::fork();
            if (pid == 0) ::_exit(0);
            if (pid > 0) ::waitpid(pid, nullptr, 0);
            ++forks;
        }
    });
    int wrong = 0;
    for (int i = 0; i < runs; ++i) {
        Process child = Shell(L"exit 7", 0);
        const bool ended = child.Wait(kLimit);
        const int code = child.GetExitCode();
        if (!ended || code != 7) {
            std::fprintf(stderr, "run %d: ended %d, exit code %d\n", i, ended, code);
            ++wrong;
        }
    }
    done = true;
    forker.join();
    return forks > 0 ? wrong : -1;
}

// A pass of the signal thread that a fork interrupts may have collected the child before its
// status is recorded: once Wait says the child ended, its exit code is known. A wait that
// never ends would stall the run: the case runs in a fresh run of the program, bounded.
TEST(ProcessDeathTest, AChildWaitedForBesideForksHasItsExitCode) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(kDeathCaseSeconds);
            std::_Exit(std::min(WrongExitCodesBesideForks(300), 100));
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ProcessTest, SendKillSignal) {
    Process child = BlockedChild();
    child.SendKillSignal();
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 1000 + SIGKILL);
}

// A handle whose pid now names another process than the one it was made for.
class StaleImpl : public Process::Impl {
public:
    StaleImpl(int pid, uint64_t startTime) : Process::Impl(pid, IPC_PIPES, startTime) {}
    int GetExitCode() const override { return 0; }
    bool GetExitStatus() const override { return false; }
    bool Wait(const pt::time_duration&) override { return false; }
};

TEST(ProcessTest, AHandleNeverActsOnAProcessThatReusedItsPid) {
    Process child = BlockedChild(0);
    Process stale(new StaleImpl(child.Pid(), detail::ProbeProcessStartTime(child.Pid()) + 1));
    EXPECT_FALSE(stale.IsRunning());
    stale.SendKillSignal();
    stale.SendSigsegvSignal();
    EXPECT_TRUE(child.IsRunning());
    Release(child);
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 0) << "no signal reached the child";
}

TEST(ProcessTest, OpenOfAChildWatchesItLikeTheStartingHandle) {
    Process child = BlockedChild(4);
    Process opened = Process::Open(child.Pid());
    EXPECT_TRUE(opened.IsRunning());
    EXPECT_EQ(opened.GetExitCode(), Process::kExitCodeNotEnded);
    Release(child);
    ASSERT_TRUE(opened.Wait(kLimit));
    EXPECT_EQ(opened.GetExitCode(), 4);
    ASSERT_TRUE(child.Wait(kLimit));
    EXPECT_EQ(child.GetExitCode(), 4);
}

TEST(ProcessTest, OpenOfAProcessThatIsNoChildPolls) {
    // The grandchild reads our pipe through descriptor 3 until we close it; its parent is
    // the shell, not this process.
    Process shell = Shell(L"exec 3<&0; (read line <&3) & echo $!; wait");
    std::string line;
    std::getline(shell.StdOut(), line);
    Process foreign = Process::Open(std::stoi(line));
    EXPECT_TRUE(foreign.IsRunning());
    EXPECT_EQ(foreign.GetExitCode(), Process::kExitCodeNotEnded);
    EXPECT_FALSE(foreign.Wait(pt::milliseconds(0)));
    Release(shell);
    ASSERT_TRUE(foreign.Wait(kLimit));
    EXPECT_FALSE(foreign.IsRunning());
    ASSERT_TRUE(shell.Wait(kLimit));
}

TEST(ProcessTest, OpenOfNothingIsNotRunning) {
    Process child = Shell(L"exit 0", 0);
    const int pid = child.Pid();
    ASSERT_TRUE(child.Wait(kLimit));
    Process gone = Process::Open(pid);
    EXPECT_FALSE(gone.IsRunning());
    EXPECT_TRUE(gone.Wait(kLimit));
}

TEST(ProcessTest, FinishedBecomesSetWhenTheChildEnds) {
    Process child = BlockedChild();
    Event finished = child.Finished();
    EXPECT_FALSE(finished.Wait(0));
    EXPECT_FALSE(finished.IsSet());
    Release(child);
    EXPECT_TRUE(finished.Wait(-1));
    EXPECT_TRUE(finished.IsSet());
    finished.Reset();
    EXPECT_FALSE(finished.IsSet());
}

TEST(ProcessTest, ADroppedChildIsReapedWhenItEnds) {
    int pid = 0;
    {
        Process child = Shell(L"exit 0", 0);
        pid = child.Pid();
    }
    siginfo_t info{};
    // Blocks until the child has ended, or fails at once when it has been reaped already.
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
    // Every SIGCHLD pass waits for every watched child: once this child's end has been
    // handled, a pass ran after the dropped one became a zombie.
    Process marker = BlockedChild();
    Release(marker);
    ASSERT_TRUE(marker.Wait(kLimit));
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the dropped child stayed a zombie";
}

TEST(ProcessTest, ADetachedChildOutlivesItsParent) {
    TempDir dir;
    const auto in = dir / "in";
    const auto out = dir / "out";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    const int outFd = open(out.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(outFd, 0);

    const std::wstring script =
        L"read word < '" + in.wstring() + L"'; echo \"$word\" > '" + out.wstring() + L"'";
    Process parent =
        Process::Run(OVRA_PROCESS_TEST_HELPER, {L"detach", script}, IPC_PIPES, L"", false);
    EXPECT_EQ(ReadLines(parent.StdOut()), std::vector<std::string>{"started 1"});
    ASSERT_TRUE(parent.Wait(kLimit));
    ASSERT_EQ(parent.GetExitCode(), 0);

    // Only now, with its parent gone, the detached child gets its word and answers.
    const int inFd = open(in.c_str(), O_RDWR);
    ASSERT_GE(inFd, 0);
    ASSERT_EQ(write(inFd, "alive\n", 6), 6);
    pollfd readable{outFd, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, kLimitMs), 1);
    char answer[16] = {};
    EXPECT_EQ(read(outFd, answer, sizeof answer - 1), 6);
    EXPECT_STREQ(answer, "alive\n");
    close(inFd);
    close(outFd);
}

TEST(ProcessTest, StartDetachedReturnsTrueAndLeavesNoZombie) {
    TempDir dir;
    const auto fifo = dir / "pid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fifoFd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifoFd, 0);
    ASSERT_TRUE(
        Process::StartDetached(L"/bin/sh", {L"-c", L"echo $$ > '" + fifo.wstring() + L"'"}, L""));
    pollfd readable{fifoFd, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, kLimitMs), 1);
    char text[32] = {};
    ASSERT_GT(read(fifoFd, text, sizeof text - 1), 0);
    close(fifoFd);
    const int pid = std::stoi(text);

    siginfo_t info{};
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
    // As above: a pass after the detached child's end has reaped it.
    Process marker = BlockedChild();
    Release(marker);
    ASSERT_TRUE(marker.Wait(kLimit));
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the detached child stayed a zombie";
}

TEST(ProcessTest, ThreadsStartChildrenConcurrently) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const int code = t * 10 + i;
                Process child = Shell(L"exit " + std::to_wstring(code), 0);
                if (!child.Wait(kLimit) || child.GetExitCode() != code) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ovra
