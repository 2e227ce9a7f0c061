#include "base/process/resizable_thread_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/http/session.h"
#include "base/process/thread_name.h"

namespace ovra {
namespace {

class CountingHandler : public ThreadPoolEventHandler {
public:
    void OnThreadStart() override { ++starts; }
    void OnThreadStop() override { ++stops; }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

// A pool whose one pass of work is short, counting passes; stopped before it goes.
class ResizableThreadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool_.Init(
            [this] {
                ++passes_;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            &handler_);
    }
    void TearDown() override { pool_.Stop(); }

    ResizableThreadManager pool_{L"Resizable"};
    CountingHandler handler_;
    std::atomic<long> passes_{0};
};

TEST_F(ResizableThreadManagerTest, GrowsAndShrinksWhileRunning) {
    for (const unsigned long count : {3ul, 1ul, 1ul, 6ul, 2ul, 0ul, 4ul}) {
        pool_.SetThreadCount(count);
        pool_.WaitForResized();
        EXPECT_EQ(pool_.ThreadCount(), count);
        // A departing worker drops its id just after it is counted out.
        for (int i = 0; i < 5000 && pool_.ThreadIDs().size() != count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(pool_.ThreadIDs().size(), count) << "after resizing to " << count;
    }
    const long before = passes_;
    while (passes_ < before + 10) std::this_thread::yield();
    pool_.Stop();
    EXPECT_EQ(pool_.ThreadCount(), 0u);
    EXPECT_TRUE(pool_.ThreadIDs().empty());
    EXPECT_EQ(handler_.starts, handler_.stops);
    // Started: three, five more growing from 1 to 6, four growing from 0.
    EXPECT_EQ(handler_.starts, 3 + 5 + 4);
}

TEST_F(ResizableThreadManagerTest, SurplusThreadsOfAQuickShrinkNeverWork) {
    for (int round = 0; round < 20; ++round) {
        pool_.SetThreadCount(8);
        pool_.SetThreadCount(1);
        pool_.WaitForResized();
        EXPECT_EQ(pool_.ThreadCount(), 1u);
    }
    pool_.Stop();
    // Every worker that counted itself in also counted itself out.
    EXPECT_EQ(handler_.starts, handler_.stops);
    EXPECT_LE(handler_.starts, 8 * 20);
}

TEST_F(ResizableThreadManagerTest, TerminateEndsWorkersAndANewCountRestarts) {
    pool_.SetThreadCount(3);
    pool_.WaitForResized();
    pool_.Terminate();
    EXPECT_TRUE(pool_.IsTerminated());
    while (pool_.ThreadCount() != 0) std::this_thread::yield();
    pool_.Stop();

    // The count is unchanged: nothing starts.
    pool_.SetThreadCount(3);
    EXPECT_FALSE(pool_.IsTerminated());
    EXPECT_EQ(pool_.ThreadCount(), 0u);

    pool_.SetThreadCount(0);
    pool_.SetThreadCount(2);
    pool_.WaitForResized();
    EXPECT_EQ(pool_.ThreadCount(), 2u);
    EXPECT_EQ(pool_.ThreadIDs().size(), 2u);
}

TEST_F(ResizableThreadManagerTest, ZeroCountKeepsATerminatedPoolTerminated) {
    pool_.SetThreadCount(2);
    pool_.WaitForResized();
    pool_.Terminate();
    pool_.SetThreadCount(0);
    EXPECT_TRUE(pool_.IsTerminated());
    pool_.Stop();
    EXPECT_EQ(pool_.ThreadCount(), 0u);
}

TEST(ResizableThreadManagerNames, WorkersCarryThePoolNameAndTheRpcPermission) {
    for (const std::wstring& name : {std::wstring(L"Workers"), std::wstring()}) {
        std::mutex lock;
        std::wstring seenName, seenPermission;
        std::atomic<bool> seen{false};
        ResizableThreadManager pool(name);
        pool.Init(
            [&] {
                if (!seen) {
                    std::lock_guard<std::mutex> guard(lock);
                    seenName = GetCurrentThreadName();
                    seenPermission = Session::Get(std::wstring(L"RPC_PERMISSION"));
                    seen = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            nullptr);
        pool.SetThreadCount(1);
        while (!seen) std::this_thread::yield();
        pool.Stop();
        EXPECT_EQ(seenName, name.empty() ? L"ThreadPool" : name);
        EXPECT_EQ(seenPermission, L"yes");
    }
}

// Whether `stoppers` workers of a pool of 3, each past a few passes and all at once, stop
// their own pool: every call returns, the other workers are joined, each caller ends once
// its pass returns, and a later Stop from the owner joins them all.
bool WorkersStopTheirOwnPool(int stoppers) {
    CountingHandler handler;
    ResizableThreadManager pool(L"SelfStopping");
    std::atomic<int> passes{0};
    std::atomic<int> arrived{0};
    std::atomic<int> returned{0};
    pool.Init(
        [&] {
            if (++passes > 10 && arrived < stoppers && ++arrived <= stoppers) {
                // The stoppers call Stop together, so that each finds the others stopping.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (arrived < stoppers && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pool.Stop();
                ++returned;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        &handler);
    pool.SetThreadCount(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (handler.stops < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool.Stop();
    return returned == stoppers && handler.starts == 3 && handler.stops == 3 &&
           pool.IsTerminated() && pool.ThreadIDs().empty();
}

// An abort or a hang would end or stall the test program: each case runs in a fresh run of
// it, bounded.
TEST(ResizableThreadManagerDeathTest, WorkersThatStopTheirOwnPoolAllReturn) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int stoppers : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(stoppers) + " stopper(s)");
        EXPECT_EXIT(
            {
                ::alarm(120);
                std::_Exit(WorkersStopTheirOwnPool(stoppers) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ResizableThreadManagerDeathTest, AWorkFunctionThatThrowsEndsTheProcess) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ResizableThreadManager pool(L"Throwing");
            pool.Init([] { throw std::runtime_error("pass failed"); }, nullptr);
            pool.SetThreadCount(1);
            // Until the worker's first pass ends the process (bounded for a broken pool).
            std::this_thread::sleep_for(std::chrono::seconds(30));
            pool.Stop();
        },
        "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra
