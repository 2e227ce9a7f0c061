/*
 * Exercises the pool through tasks made from lambdas: reuse of workers, the limit on idle ones,
 * concurrent callers and a throwing task. Results are plain locals written on the worker and read
 * after ExecuteTask returns, which relies on that call blocking until the task has run. The last
 * test covers the per-thread switch, which is independent of the pool.
 */
#include "base/process/djinni_thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/thread_name.h"

namespace ovra::djinni_util::detail {
namespace {

class FunctionTask : public DjinniTaskBase {
public:
    explicit FunctionTask(std::function<void()> body) : body_(std::move(body)) {}
    void Run() override { body_(); }

private:
    std::function<void()> body_;
};

// Tells which worker served the call, so two equal ids from living workers mean the same one was
// reused.
std::thread::id RunAndGetThread(DjinniThreadPool& pool) {
    std::thread::id id;
    FunctionTask task([&] { id = std::this_thread::get_id(); });
    pool.ExecuteTask(task);
    return id;
}

TEST(DjinniThreadPoolTest, ReusesTheIdleWorkerOnItsNamedThread) {
    DjinniThreadPool pool;
    std::wstring name;
    FunctionTask task([&] { name = GetCurrentThreadName(); });
    pool.ExecuteTask(task);
    EXPECT_EQ(name, L"DjinniBridge");
    EXPECT_EQ(pool.IdleThreadCount(), 1u);

    const std::thread::id first = RunAndGetThread(pool);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(RunAndGetThread(pool), first);
    EXPECT_EQ(pool.IdleThreadCount(), 1u);
}

TEST(DjinniThreadPoolTest, WithNoIdleWorkersKeptEachCallEndsItsWorker) {
    DjinniThreadPool pool;
    pool.SetMaxIdleThreadCount(0);
    for (int i = 0; i < 3; ++i) {
        RunAndGetThread(pool);
        EXPECT_EQ(pool.IdleThreadCount(), 0u);
    }
}

// Five callers held inside their tasks at once need five workers; all return idle.
void FillWithFiveIdleWorkers(DjinniThreadPool& pool) {
    // A task holds its worker until `release` is set, and that happens only once all five are
    // running. No worker can therefore serve two callers, which makes the count of five certain
    // rather than a matter of timing.
    std::atomic<int> running{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 5; ++i) {
        callers.emplace_back([&] {
            FunctionTask task([&] {
                ++running;
                while (!release) std::this_thread::yield();
            });
            pool.ExecuteTask(task);
        });
    }
    while (running != 5) std::this_thread::yield();
    release = true;
    for (std::thread& caller : callers) caller.join();
}

TEST(DjinniThreadPoolTest, ShrinkingKeepsTheWorkersReturnedFirst) {
    DjinniThreadPool pool;
    FillWithFiveIdleWorkers(pool);
    ASSERT_EQ(pool.IdleThreadCount(), 5u);
    pool.SetMaxIdleThreadCount(2);
    EXPECT_EQ(pool.IdleThreadCount(), 2u);
    // The remaining two still work, one after the other from the top of the stack.
    const std::thread::id a = RunAndGetThread(pool);
    // The worker just used went back on top of the stack and is taken again, so the second idle
    // one stays untouched.
    EXPECT_EQ(RunAndGetThread(pool), a);
}

TEST(DjinniThreadPoolTest, ConcurrentCallersEachRunTheirTaskOnce) {
    DjinniThreadPool pool;
    pool.SetMaxIdleThreadCount(3);
    constexpr int kCallers = 8, kCalls = 200;
    // One counter for each of the 8 * 200 = 1600 calls, so a lost or repeated task shows up by its
    // index. Caller 2's call 5, for example, counts in slot 405.
    std::vector<std::atomic<int>> runs(kCallers * kCalls);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int i = 0; i < kCalls; ++i) {
                FunctionTask task([&runs, index = c * kCalls + i] { ++runs[index]; });
                pool.ExecuteTask(task);
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << "call " << i;
    // Up to eight workers may run at once, but those returning to a full stack of three end
    // instead.
    EXPECT_LE(pool.IdleThreadCount(), 3u);
}

TEST(DjinniThreadPoolTest, DefaultPoolRunsTasks) {
    bool ran = false;
    FunctionTask task([&] { ran = true; });
    DjinniThreadPool::GetDefault().ExecuteTask(task);
    EXPECT_TRUE(ran);
}

TEST(DjinniThreadPoolDeathTest, ATaskThatThrowsEndsTheProcess) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The "threadsafe" style runs the death test in a freshly started process, which suits code
    // that creates threads. The earlier style is restored afterwards for other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DjinniThreadPool pool;
            FunctionTask task([] { throw std::runtime_error("task failed"); });
            pool.ExecuteTask(task);
        },
        "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ThreadedNativeBridgesTest, TheSwitchIsPerThread) {
    // Both start as true, so a false at the end proves that the threads really wrote it.
    bool otherBefore = true, otherAfter = true;
    std::thread([&] { otherBefore = IsThreadedNativeBridgeEnabled(); }).join();
    std::thread([&] {
        EnableThreadedNativeBridges();
        EXPECT_TRUE(IsThreadedNativeBridgeEnabled());
    }).join();
    // A new thread started after another enabled its switch must still begin with false.
    std::thread([&] { otherAfter = IsThreadedNativeBridgeEnabled(); }).join();
    EXPECT_FALSE(otherBefore);
    EXPECT_FALSE(otherAfter);
}

}  // namespace
}  // namespace ovra::djinni_util::detail
