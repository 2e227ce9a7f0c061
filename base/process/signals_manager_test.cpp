#include "base/process/signals_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/process/semaphore.h"
#include "base/process/test_thread_count.h"
#include "base/text/exception.h"
#include "base/text/sanitizers.h"

extern char** environ;

namespace ovra {
namespace {

using testing::kLimitMs;

// Real-time signals that nothing else in these tests uses; both above SIGCHLD (17), so a
// marker on kMarker is dispatched after every arrival counted before it.
constexpr int kThrowing = 35;
constexpr int kMarker = 40;

// Returns once every arrival counted on the manager before this call has been handled.
void Drain(SignalsManager& manager) {
    Semaphore reached(0);
    auto handle = manager.DoAddHandler(kMarker, [&](int) { reached.Post(); });
    manager.OnSignal(kMarker);
    EXPECT_TRUE(reached.TimedWait(kLimitMs));
    manager.RemoveHandler(handle);
}

// A child that no ovra::Process watches: /bin/sh running `script`, stdin from `input` if
// given.
pid_t SpawnShell(const char* script, int input = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    const char* argv[] = {"/bin/sh", "-c", script, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the child has ended, leaving it to be collected.
void AwaitZombie(pid_t pid) {
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
}

struct Call {
    int pid;
    int status;
};

// Collects child-handler calls and lets the test wait for a number of them.
class CallLog {
public:
    std::function<void(int, int)> Callback() {
        return [this](int pid, int status) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back({pid, status});
            }
            arrived_.Post();
        };
    }
    bool AwaitCalls(int n) {
        for (int i = 0; i < n; ++i)
            if (!arrived_.TimedWait(kLimitMs)) return false;
        return true;
    }
    std::vector<Call> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
    Semaphore arrived_{0};
};

// Tests with a manager of their own. Disabling or destroying it restores the default
// action of SIGCHLD, which the process-wide manager needs back.
class PrivateManagerTest : public ::testing::Test {
protected:
    void TearDown() override { SignalsManager::Instance().SetupSigChldHandler(); }
};

TEST(SignalsManagerTest, HandlersOfARealSignalRunInOrderOnTheSignalThread) {
    auto& manager = SignalsManager::Instance();
    std::mutex mutex;
    std::vector<std::string> calls;
    std::thread::id handlerThread;
    Semaphore done(0);
    auto a = manager.DoAddHandler(SIGUSR1, [&](int s) {
        std::lock_guard lock(mutex);
        calls.push_back("A" + std::to_string(s));
        handlerThread = std::this_thread::get_id();
    });
    auto b = manager.DoAddHandler(SIGUSR1, [&](int s) {
        {
            std::lock_guard lock(mutex);
            calls.push_back("B" + std::to_string(s));
        }
        done.Post();
    });
    ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    ASSERT_TRUE(done.TimedWait(kLimitMs));
    manager.RemoveHandler(a);
    manager.RemoveHandler(b);
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"A10", "B10"}));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(SignalsManagerTest, AChildThatEndedBeforeRegistrationIsStillReported) {
    const pid_t pid = SpawnShell("exit 6");
    AwaitZombie(pid);
    CallLog log;
    auto handle = SignalsManager::Instance().DoAddHandler(SigChldHandler(pid, log.Callback()));
    ASSERT_TRUE(log.AwaitCalls(1));
    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pid, pid);
    EXPECT_TRUE(WIFEXITED(calls[0].status));
    EXPECT_EQ(WEXITSTATUS(calls[0].status), 6);
    Drain(SignalsManager::Instance());
    EXPECT_TRUE(handle.expired()) << "a fired handler is dropped";
}

TEST_F(PrivateManagerTest, ABurstOfArrivalsRunsTheHandlersOncePerArrival) {
    SignalsManager manager;
    Semaphore calls(0);
    manager.DoAddHandler(SIGUSR2, [&](int) { calls.Post(); });
    for (int i = 0; i < 3; ++i) manager.OnSignal(SIGUSR2);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(calls.TimedWait(kLimitMs));
    Drain(manager);
    EXPECT_FALSE(calls.TimedWait(0)) << "more calls than arrivals";
}

TEST_F(PrivateManagerTest, HandlersOfOneChildGetTheSameStatusFromOneWait) {
    SignalsManager manager;
    const pid_t pid = SpawnShell("exit 5");
    AwaitZombie(pid);
    CallLog log;
    manager.DoAddHandler(SigChldHandler(pid, log.Callback()));
    manager.DoAddHandler(SigChldHandler(pid, log.Callback()));
    manager.OnSignal(SIGCHLD);
    ASSERT_TRUE(log.AwaitCalls(2));
    // A second waitpid would have found the child gone and reported -1.
    for (const auto& call : log.Calls()) {
        EXPECT_TRUE(WIFEXITED(call.status) && WEXITSTATUS(call.status) == 5) << call.status;
    }
}

TEST_F(PrivateManagerTest, AChildCollectedElsewhereIsReportedWithMinusOne) {
    SignalsManager manager;
    const pid_t pid = SpawnShell("exit 0");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    CallLog log;
    manager.DoAddHandler(SigChldHandler(pid, log.Callback()));
    manager.OnSignal(SIGCHLD);
    ASSERT_TRUE(log.AwaitCalls(1));
    EXPECT_EQ(log.Calls()[0].status, -1);
}

TEST_F(PrivateManagerTest, AHandlerOfARunningChildWaitsForLaterPasses) {
    SignalsManager manager;
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);  // the child must not hold the write end
    const pid_t pid = SpawnShell("read line; exit 0", input[0]);
    close(input[0]);
    CallLog log;
    auto handle = manager.DoAddHandler(SigChldHandler(pid, log.Callback()));
    manager.OnSignal(SIGCHLD);
    Drain(manager);
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_FALSE(handle.expired());

    close(input[1]);  // the child reads the end of its input and ends
    AwaitZombie(pid);
    manager.OnSignal(SIGCHLD);
    ASSERT_TRUE(log.AwaitCalls(1));
    EXPECT_EQ(log.Calls()[0].status, 0);
    Drain(manager);
    EXPECT_TRUE(handle.expired());
    manager.RemoveHandler(handle);  // does nothing
}

TEST_F(PrivateManagerTest, AThrowingHandlerIsLoggedAndLaterSignalsOfTheScanStillRun) {
    struct Case {
        bool standard;
        const char* logged;
    };
    const Case cases[] = {{true, "Во время обработки сигнала 35 возникла ошибка. отказ"},
                          {false, "Во время обработки сигнала 35 возникла неизвестная ошибка"}};
    for (const auto& c : cases) {
        SignalsManager manager;
        manager.DoAddHandler(kThrowing, [&](int) {
            if (c.standard) throw Exception(L"отказ");
            throw 7;
        });
        testing::StderrCapture capture;
        manager.OnSignal(kThrowing);
        Drain(manager);  // the marker signal comes later in the same scan, or in a later one
        const std::string log = capture.Finish();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(PrivateManagerTest, AnOrdinaryHandlerForSigchldIsNeverCalled) {
    SignalsManager manager;
    bool called = false;
    auto handle = manager.DoAddHandler(SIGCHLD, [&](int) { called = true; });
    EXPECT_FALSE(manager.IsEmptyHandle(handle));
    manager.OnSignal(SIGCHLD);
    Drain(manager);
    EXPECT_FALSE(called);
}

TEST_F(PrivateManagerTest, AfterDisableRegistrationsAreRefused) {
    SignalsManager manager;
    manager.Disable();
    EXPECT_TRUE(manager.IsEmptyHandle(manager.DoAddHandler(SIGUSR2, [](int) {})));
    EXPECT_TRUE(manager.DoAddHandler(SigChldHandler(getpid(), [](int, int) {})).expired());
    manager.RemoveHandler(manager.DoAddHandler(SIGUSR2, [](int) {}));  // does nothing
}

TEST(SignalsManagerDeathTest, AfterDisableASignalGetsItsDefaultActionAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalsManager manager;
            manager.DoAddHandler(SIGTERM, [](int) {});
            manager.Disable();
            raise(SIGTERM);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalsManagerTest, InvalidRegistrationsThrow) {
    struct Case {
        std::function<void()> action;
        std::wstring message;
    };
    auto& manager = SignalsManager::Instance();
    const Case cases[] = {
        {[] { SigChldHandler(0, [](int, int) {}); }, L"Передан недопустимый PID процесса 0"},
        {[&] { manager.DoAddHandler(64, [](int) {}); }, L"Передан недопустимый код сигнала 64"},
        {[&] { manager.DoAddHandler(SIGKILL, [](int) {}); },
         L"Не удалось установить обработчик сигнала 9. Invalid argument"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), c.message);
            EXPECT_EQ(e.ErrorCode(), -1);
        }
    }
}

TEST(SignalsManagerTest, TheSignalThreadRunsAgainInBothProcessesAfterAFork) {
#if defined(OVRA_THREAD_SANITIZER)
    GTEST_SKIP() << "ThreadSanitizer ends a fork child of a threaded process that starts a thread";
#endif
    auto& manager = SignalsManager::Instance();
    auto handled = [&] {
        Semaphore reached(0);
        auto handle = manager.DoAddHandler(kMarker, [&](int) { reached.Post(); });
        manager.OnSignal(kMarker);
        const bool ok = reached.TimedWait(kLimitMs);
        manager.RemoveHandler(handle);
        return ok;
    };
    const pid_t pid = fork();
    if (pid == 0) _exit(handled() ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "in the child";
    EXPECT_TRUE(handled()) << "in the parent";
}

TEST(SignalsManagerTest, AForkChildStartsTheSignalThreadOnlyWhenItUsesTheManager) {
    // A child of a threaded process may run only async-signal-safe code until it execs
    // (ThreadSanitizer ends one that starts a thread): the fork alone starts no thread
    // in the child. Another thread runs in the parent meanwhile, as in a real program.
    auto& manager = SignalsManager::Instance();
    Semaphore release(0);
    std::thread busy([&] { release.TimedWait(kLimitMs); });
    const pid_t pid = fork();
    if (pid == 0) _exit(test::ThreadsOfThisProcess() == 1 ? 0 : 1);
    release.Post();
    busy.join();
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a thread ran in the child";
    Drain(manager);
}

// A handler that forks goes back to the signal thread's loop afterwards: no second signal
// thread may start beside it, or the two would share the wake-ups and a later fork's stop
// could reach the wrong one and wait for ever to join the other.
TEST(SignalsManagerTest, AHandlerThatForksLeavesOneSignalThread) {
    auto& manager = SignalsManager::Instance();
    Drain(manager);  // the signal thread runs
    const int before = test::ThreadsOfThisProcess();
    std::atomic<int> forked{-1};
    Semaphore handled(0);
    auto handle = manager.DoAddHandler(kMarker, [&](int) {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status = -1;
        forked = pid > 0 && waitpid(pid, &status, 0) == pid ? 1 : 0;
        handled.Post();
    });
    manager.OnSignal(kMarker);
    ASSERT_TRUE(handled.TimedWait(kLimitMs));
    manager.RemoveHandler(handle);
    EXPECT_EQ(forked.load(), 1);
    EXPECT_EQ(test::ThreadsOfThisProcess(), before);
    // And a fork of another thread afterwards returns.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    Drain(manager);
}

}  // namespace
}  // namespace ovra
