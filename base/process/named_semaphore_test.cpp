/*
 * Exercises the semaphore across forked processes, threads and moves. Tests draw fresh names, so
 * no count carries over from one to the next. Child processes report through their exit codes,
 * because an expectation failing in a child would not be recorded in the parent. Tokens are often
 * posted through one handle and taken through another, which works only if both reach the same
 * counter.
 */
#include "base/process/named_semaphore.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "base/text/exception.h"

namespace ovra::rpc {
namespace {

// Segment names no other test program uses.
std::wstring UniqueSemaphoreName() {
    static std::atomic<int> counter{0};
    // The salt separates runs that happen to get the same process id; the counter separates names
    // within one run.
    static const unsigned salt = std::random_device()();
    return L"ovra_test.semaphore." + std::to_wstring(::getpid()) + L"_" + std::to_wstring(salt) +
           L"_" + std::to_wstring(++counter);
}

// Runs `body` in a child process; its exit code, or -1 when it did not exit normally.
int RunChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 100 when the body throws. Leaving by _exit skips destructors and exit handlers
        // inherited from the parent, so the child does not run the cleanup of the parent's
        // semaphores.
        int code = 100;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedSemaphoreTest, TokensPostedInOneProcessAreTakenInAnother) {
    const std::wstring name = UniqueSemaphoreName();
    NamedSemaphore creator(name, ExchangeDirection::Create);
    EXPECT_EQ(creator.Name(), name);

    EXPECT_EQ(RunChild([&] {
                  NamedSemaphore opener(name, ExchangeDirection::Open);
                  opener.Post();
                  opener.Post();
                  return 0;
              }),
              0);
    NamedSemaphore opener(name, ExchangeDirection::Open);
    EXPECT_TRUE(opener.TryWait());
    EXPECT_TRUE(creator.TryWait());
    EXPECT_FALSE(opener.TryWait());

    // A child blocked in Wait is released by a post from here.
    const pid_t pid = ::fork();
    if (pid == 0) {
        NamedSemaphore waiter(name, ExchangeDirection::Open);
        waiter.Wait();
        ::_exit(7);
    }
    // The order does not matter: a post made before the child reaches Wait stays in the count
    // until it gets there.
    creator.Post();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(NamedSemaphoreTest, TimedWaitAnswersByTokenAndDeadline) {
    struct Case {
        int tokens;
        int ms;
        bool expected;
        int minElapsedMs;
    };
    // Without a token, 100 ms must run out, while 0 and -50 give a deadline that has already
    // passed. With a token even -50 succeeds, because sem_timedwait takes an available token
    // whatever the deadline.
    const Case cases[] = {
        {0, 100, false, 100}, {1, 100, true, 0},  {0, 0, false, 0},
        {1, 0, true, 0},      {0, -50, false, 0}, {1, -50, true, 0},
    };
    for (const Case& c : cases) {
        NamedSemaphore semaphore(UniqueSemaphoreName(), ExchangeDirection::Create);
        for (int i = 0; i < c.tokens; ++i) semaphore.Post();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(semaphore.TimedWait(c.ms), c.expected) << c.tokens << " tokens, " << c.ms;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The deadline follows the wall clock and the measurement the steady clock, so 99 ms
        // passes for 100.
        EXPECT_GE(elapsed,
                  std::chrono::milliseconds(c.minElapsedMs) - std::chrono::milliseconds(1));
    }
}

TEST(NamedSemaphoreTest, CreatingALiveNameOrOpeningAMissingOneFails) {
    const std::wstring name = UniqueSemaphoreName();
    EXPECT_THROW(NamedSemaphore(name, ExchangeDirection::Open), Exception);
    NamedSemaphore first(name, ExchangeDirection::Create);
    EXPECT_THROW(NamedSemaphore(name, ExchangeDirection::Create), Exception);
    // The failed second creator left the first one's counter alone.
    first.Post();
    // The temporary finds the token only if the name still leads to the segment of first.
    EXPECT_TRUE(NamedSemaphore(name, ExchangeDirection::Open).TryWait());
}

void IgnoreSignal(int) {}

TEST(NamedSemaphoreTest, WaitKeepsWaitingThroughSignals) {
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: sem_wait sees EINTR
    struct sigaction previous;
    ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);

    NamedSemaphore semaphore(UniqueSemaphoreName(), ExchangeDirection::Create);
    std::atomic<bool> started{false}, returned{false};
    std::exception_ptr error;
    std::thread waiter([&] {
        started = true;
        try {
            semaphore.Wait();
        } catch (...) {
            error = std::current_exception();
        }
        returned = true;
    });
    while (!started) std::this_thread::yield();
    // The flag started is set before Wait is entered, so an early signal can miss the wait. Up to
    // 20 signals, 5 ms apart, give later ones time to land inside it.
    for (int i = 0; i < 20 && !returned; ++i) {
        ::pthread_kill(waiter.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The flag is set after an exception too, so false means that Wait neither came back nor
    // threw.
    EXPECT_FALSE(returned);
    semaphore.Post();
    waiter.join();
    EXPECT_FALSE(error);
    ::sigaction(SIGUSR2, &previous, nullptr);
}

TEST(NamedSemaphoreTest, MovesCarryTheCounter) {
    const std::wstring nameA = UniqueSemaphoreName(), nameB = UniqueSemaphoreName();
    NamedSemaphore a(nameA, ExchangeDirection::Create);
    NamedSemaphore b(nameB, ExchangeDirection::Create);
    a.Post();
    // Assignment swaps: b now holds nameA with the posted token, and a holds nameB with a count of
    // 0.
    b = std::move(a);
    EXPECT_EQ(b.Name(), nameA);
    EXPECT_EQ(a.Name(), nameB);
    EXPECT_TRUE(b.TryWait());
    EXPECT_FALSE(a.TryWait());

    NamedSemaphore c(std::move(b));
    EXPECT_EQ(c.Name(), nameA);
    c.Post();
    EXPECT_TRUE(NamedSemaphore(nameA, ExchangeDirection::Open).TryWait());
}

}  // namespace
}  // namespace ovra::rpc
