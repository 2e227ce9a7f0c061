#include "base/process/fork_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/text/exception.h"
#include "base/text/sanitizers.h"

namespace ovra {
namespace {

// Records "<name><stage>" for each hook call; stages are b(efore), p(arent), c(hild).
class Recorder : public ForkHandler {
public:
    Recorder(std::string name, std::vector<std::string>& calls)
        : name_(std::move(name)), calls_(calls) {}
    void OnBeforeFork() override { calls_.push_back(name_ + "b"); }
    void OnAfterForkParent() override { calls_.push_back(name_ + "p"); }
    void OnAfterForkChild() override { calls_.push_back(name_ + "c"); }

private:
    std::string name_;
    std::vector<std::string>& calls_;
};

// Forks; the child returns `childCheck()` as its exit status. Returns the child's status.
template <class Check>
int ForkAndCheckChild(Check childCheck) {
    const pid_t pid = fork();
    if (pid == 0) _exit(childCheck() ? 0 : 1);
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

std::vector<std::string> Filter(const std::vector<std::string>& calls, char stage) {
    std::vector<std::string> result;
    for (const auto& call : calls)
        if (call.back() == stage) result.push_back(call.substr(0, call.size() - 1));
    return result;
}

TEST(ForkHandlerTest, StagesWalkTheListInOrderAndRemovalMovesTheLastHandler) {
    struct Case {
        const char* destroyed;  // nothing, or the handler destroyed before the fork
        std::vector<std::string> order;
    };
    const Case cases[] = {{"", {"A", "B", "C"}}, {"A", {"C", "B"}}, {"B", {"A", "C"}}};
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        auto a = std::make_unique<Recorder>("A", calls);
        auto b = std::make_unique<Recorder>("B", calls);
        auto c3 = std::make_unique<Recorder>("C", calls);
        if (std::string(c.destroyed) == "A") a.reset();
        if (std::string(c.destroyed) == "B") b.reset();
        const auto expected = c.order;
        const int status = ForkAndCheckChild([&] { return Filter(calls, 'c') == expected; });
        EXPECT_EQ(status, 0) << "child stage order, destroyed: " << c.destroyed;
        EXPECT_EQ(Filter(calls, 'b'), expected) << "destroyed: " << c.destroyed;
        EXPECT_EQ(Filter(calls, 'p'), expected) << "destroyed: " << c.destroyed;
    }
}

class Thrower : public ForkHandler {
public:
    explicit Thrower(bool standard) : standard_(standard) {}
    void OnBeforeFork() override {
        if (standard_) throw Exception(L"сбой хука");
        throw 42;
    }

private:
    bool standard_;
};

TEST(ForkHandlerTest, AThrowingHookIsLoggedAndTheOthersStillRun) {
    struct Case {
        bool standard;
        const char* logged;
    };
    const Case cases[] = {
        {true,
         "При выполнении обработчика перед клонированием процесса возникло исключение: сбой хука"},
        {false,
         "При выполнении обработчика перед клонированием процесса возникло исключение: "
         "неизвестная ошибка"}};
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        Thrower thrower(c.standard);
        Recorder after("R", calls);
        testing::StderrCapture capture;
        const int status = ForkAndCheckChild([] { return true; });
        const std::string log = capture.Finish();
        EXPECT_EQ(status, 0) << "the fork went on";
        EXPECT_EQ(Filter(calls, 'b'), std::vector<std::string>{"R"});
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST(ForkHandlerTest, DisablingStopsEveryHookForGood) {
    // Disabling is one-way, so it happens in a child of its own.
    const int status = ForkAndCheckChild([] {
        DisableForkHandlers();
        std::vector<std::string> calls;
        Recorder late("L", calls);
        const pid_t grandchild = fork();
        if (grandchild == 0) _exit(calls.empty() ? 0 : 1);
        int grandchildStatus = -1;
        waitpid(grandchild, &grandchildStatus, 0);
        return calls.empty() && grandchildStatus == 0;
    });
    EXPECT_EQ(status, 0);
}

// Its hook before a fork tells that it runs, then waits until let go.
class HeldRecorder : public Recorder {
public:
    using Recorder::Recorder;
    void OnBeforeFork() override {
        Recorder::OnBeforeFork();
        entered_.set_value();
        release_.get_future().wait();
    }
    void AwaitEntered() { entered_.get_future().wait(); }
    void Release() { release_.set_value(); }

private:
    std::promise<void> entered_;
    std::promise<void> release_;
};

// 0 when a fork whose hook before it runs while the handlers are turned off still runs the
// hooks after it, and a fork begun later runs none; otherwise a code naming what went wrong.
int TurnOffDuringAFork() {
    std::vector<std::string> calls;
    HeldRecorder held("H", calls);
    int childStatus = -1;
    std::thread forker([&] {
        const pid_t pid = fork();
        if (pid == 0) _exit(Filter(calls, 'c') == std::vector<std::string>{"H"} ? 0 : 1);
        waitpid(pid, &childStatus, 0);
    });
    held.AwaitEntered();
    DisableForkHandlers();
    held.Release();
    forker.join();
    if (calls != std::vector<std::string>{"Hb", "Hp"}) return 1;
    if (childStatus != 0) return 2;
    calls.clear();
    const pid_t later = fork();
    if (later == 0) _exit(calls.empty() ? 0 : 1);
    int laterStatus = -1;
    waitpid(later, &laterStatus, 0);
    return calls.empty() && laterStatus == 0 ? 0 : 3;
}

// Turning the handlers off is one-way, and ThreadSanitizer lets no fork child start a thread:
// the case runs in a fresh run of the program.
TEST(ForkHandlerDeathTest, AForkUnderWayWhenTheHandlersAreTurnedOffEndsTheHooksItBegan) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            std::_Exit(TurnOffDuringAFork());
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Forks a child that ends with 7 and waits for it, with async-signal-safe calls only; the
// child's exit status, or -1.
int ForkSeven() {
    const pid_t pid = fork();
    if (pid == 0) _exit(7);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Forks on another thread and waits for the child's status (7), as a thread of the program
// would while this one builds or destroys a handler.
int ForkSevenOnAnotherThread() {
    int status = -1;
    std::thread([&] { status = ForkSeven(); }).join();
    return status;
}

// Registers only as its constructor's last step and unregisters first thing in its
// destructor; a fork on another thread before and after finds no hook of it.
class LateRecorder : public ForkHandler {
public:
    LateRecorder(std::vector<std::string>& calls, std::vector<int>& forks)
        : ForkHandler(kRegisterLater), calls_(calls), forks_(forks) {
        forks_.push_back(ForkSevenOnAnotherThread());
        Register();
        Register();  // once only
    }
    ~LateRecorder() override {
        Unregister();
        forks_.push_back(ForkSevenOnAnotherThread());
    }
    void OnBeforeFork() override { calls_.push_back("b"); }
    void OnAfterForkParent() override { calls_.push_back("p"); }
    void OnAfterForkChild() override { calls_.push_back("c"); }

private:
    std::vector<std::string>& calls_;
    std::vector<int>& forks_;
};

TEST(ForkHandlerTest, AHandlerRegisteredLaterIsHeardOnlyWhileRegistered) {
    std::vector<std::string> calls;
    std::vector<int> forks;
    {
        LateRecorder late(calls, forks);
        EXPECT_TRUE(calls.empty()) << "heard before it was whole";
        EXPECT_EQ(ForkSevenOnAnotherThread(), 7);
        EXPECT_EQ(calls, (std::vector<std::string>{"b", "p"})) << "heard once per stage";
        calls.clear();
    }
    EXPECT_TRUE(calls.empty()) << "heard while being destroyed";
    EXPECT_EQ(forks, (std::vector<int>{7, 7}));
}

std::atomic<int> g_nestedStatus{-2};

void ForkSevenOnSignal(int) { g_nestedStatus = ForkSeven(); }

enum Stage { kBefore, kParent, kChild };

// Forks once in the hook of `stage`, directly or from a signal handler that interrupts the
// hook; counts every hook call, the nested fork's included.
class ForkingHook : public ForkHandler {
public:
    ForkingHook(Stage stage, bool fromSignal) : stage_(stage), fromSignal_(fromSignal) {}
    void OnBeforeFork() override { Hook(kBefore); }
    void OnAfterForkParent() override { Hook(kParent); }
    void OnAfterForkChild() override { Hook(kChild); }
    const std::array<int, 3>& Calls() const { return calls_; }

private:
    void Hook(Stage stage) {
        // The child has no alarm of its own, and a hang there would hold the test's pipe.
        if (stage == kChild) alarm(60);
        ++calls_[stage];
        if (stage != stage_ || !armed_) return;
        armed_ = false;
        if (fromSignal_) {
            raise(SIGUSR2);  // handled on this thread before raise returns
        } else {
            g_nestedStatus = ForkSeven();
        }
    }

    Stage stage_;
    bool fromSignal_;
    bool armed_ = true;
    std::array<int, 3> calls_{};
};

// 0 when the fork and the one nested in its hook both return and the nested fork ran no
// hooks; otherwise a code naming what went wrong.
int RunForkInAHook(Stage stage, bool fromSignal) {
    struct sigaction action {};
    action.sa_handler = &ForkSevenOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    ForkingHook hook(stage, fromSignal);
    const pid_t pid = fork();
    if (pid == 0) {
        // One hook call per stage this process has seen: the outer fork's.
        const bool ok =
            hook.Calls() == std::array<int, 3>{1, 0, 1} && (stage != kChild || g_nestedStatus == 7);
        _exit(ok ? 0 : 1);
    }
    if (pid < 0) return 2;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 3;
    if (hook.Calls() != std::array<int, 3>{1, 1, 0}) return 4;
    if (stage != kChild && g_nestedStatus != 7) return 5;
    // And the next fork runs its hooks again.
    if (ForkSeven() != 7 || hook.Calls() != std::array<int, 3>{2, 2, 0}) return 6;
    return 0;
}

// A fork made on the thread that runs a fork's hooks, by a hook or by a signal handler that
// interrupts one, returns without running the hooks again: the handlers are halfway through
// the other fork. A deadlock would stall the run: each case runs in a fresh run of the
// program, which an alarm ends when it hangs.
TEST(ForkHandlerDeathTest, AForkInsideAHookReturnsWithoutHooks) {
    struct Case {
        const char* what;
        Stage stage;
        bool fromSignal;
    };
    const Case cases[] = {
        {"the hook before the fork", kBefore, false},
        {"the parent's hook", kParent, false},
        {"the child's hook", kChild, false},
        {"a signal handler during the hook before the fork", kBefore, true},
        {"a signal handler during the parent's hook", kParent, true},
        {"a signal handler during the child's hook", kChild, true},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(OVRA_THREAD_SANITIZER)
        // Its fork allocates, which it reports inside a signal handler.
        if (c.fromSignal) continue;
#endif
        EXPECT_EXIT(
            {
                alarm(60);
                std::_Exit(RunForkInAHook(c.stage, c.fromSignal));
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// A lock held across forks, and whether the fork under way took it.
std::mutex g_heldLock;
bool g_heldLockTaken = false;
std::atomic<bool> g_takingHeldLock{false};

void TakeHeldLock(std::chrono::steady_clock::time_point deadline) {
    g_takingHeldLock = true;
    g_heldLockTaken = detail::TakeForFork(g_heldLock, deadline);
}

void GiveBackHeldLock(bool) {
    if (std::exchange(g_heldLockTaken, false)) g_heldLock.unlock();
}

// A handler whose every hook takes the lock for a moment, as a hook that logs takes the log's.
class HeldLockUser : public ForkHandler {
    void OnBeforeFork() override { std::lock_guard lock(g_heldLock); }
    void OnAfterForkParent() override { std::lock_guard lock(g_heldLock); }
    void OnAfterForkChild() override { std::lock_guard lock(g_heldLock); }
};

// Who holds the held lock as a fork begins: a handler's hooks only, another thread until the
// fork begins to take it, or another thread until the fork has returned.
enum class Holder { Hooks, UntilTaken, UntilForked };

// Forks with the held lock registered. Ends with 0 when the fork returned and the child found
// the lock free, or held when another thread kept it past the fork (a lock not had in time is
// left as it was, and not given back).
int ForkBesideAHeldLock(Holder holder) {
    detail::HoldAcrossForks({&TakeHeldLock, &GiveBackHeldLock, nullptr});
    std::optional<HeldLockUser> user;
    if (holder == Holder::Hooks) user.emplace();
    std::atomic<bool> held{false};
    std::atomic<bool> forked{false};
    std::thread other;
    if (holder != Holder::Hooks) {
        other = std::thread([&] {
            {
                std::lock_guard lock(g_heldLock);
                held = true;
                while (!(holder == Holder::UntilForked ? forked.load() : g_takingHeldLock.load()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Still there as the fork copies the process: a thread that had ended unjoined
            // would be one ThreadSanitizer's child reports as leaked.
            while (!forked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool heldInChild = holder == Holder::UntilForked;
    const int status = ForkAndCheckChild([&] {
        const bool free = g_heldLock.try_lock();
        if (free) g_heldLock.unlock();
        return free != heldInChild;
    });
    forked = true;
    if (other.joinable()) other.join();
    return status == 0 ? 0 : 1;
}

// The locks held across forks are taken after every handler's hook before the fork and given
// back before any hook after it, in the parent and in the child, so a hook may take them (a
// hook that logs); a fork waits for one that another thread holds, but not for good. A
// deadlock would stall the run: each case runs in a fresh run of the program, which an alarm
// ends.
TEST(ForkHandlerDeathTest, LocksHeldAcrossForksAreFreeInTheChildAndWaitedForBoundedly) {
    struct Case {
        const char* what;
        Holder holder;
    };
    const Case cases[] = {{"taken by every hook", Holder::Hooks},
                          {"held until the fork waits for it", Holder::UntilTaken},
                          {"held until the fork has returned", Holder::UntilForked}};
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                alarm(60);
                std::_Exit(ForkBesideAHeldLock(c.holder));
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra
