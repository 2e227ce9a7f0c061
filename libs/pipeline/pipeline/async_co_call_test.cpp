#include "libs/pipeline/pipeline/async_co_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::PipelineTestContext;

class AsyncCoCallTest : public ::testing::Test {
protected:
    PipelineTestContext test;
    CoInvoker<> invoker{test.context, L"Async "};
    bool finished = false;

    template <class F>
    void Run(F&& body) {
        invoker.Start(std::forward<F>(body), [](std::exception&) {});
    }
};

TEST_F(AsyncCoCallTest, BringsTheWorkersValueBackToTheQueueThread) {
    const std::thread::id queueThread = std::this_thread::get_id();
    std::thread::id workerThread;
    std::optional<std::optional<std::string>> result;
    std::optional<std::optional<std::string>> empty;
    Run([&] {
        auto job = [&] {
            workerThread = std::this_thread::get_id();
            return std::optional<std::string>("done");
        };
        result = AsyncCoCall(test.context, job);
        auto nothing = [] { return std::optional<std::string>(); };
        AppContext& shared = test.context;  // the part every context shares is enough
        empty = AsyncCoCall(shared, nothing);
        EXPECT_EQ(std::this_thread::get_id(), queueThread);
        finished = true;
    });
    EXPECT_FALSE(finished);  // suspended while the worker runs
    test.RunUntil([&] { return finished; });
    EXPECT_NE(workerThread, queueThread);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, "done");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value());
}

TEST_F(AsyncCoCallTest, ThrowingJobGivesAnEmptyResult) {
    std::optional<std::optional<int>> result{std::optional<int>(1)};
    Run([&] {
        auto job = []() -> int { throw std::runtime_error("job failed"); };
        std::optional<int> r = AsyncCoCall(test.context, job);
        result = r;
        finished = true;
    });
    test.RunUntil([&] { return finished; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST_F(AsyncCoCallTest, TearDownWaitsForTheRunningWorker) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> workerReturned{false};
    Run([&] {
        auto job = [&] {
            started.set_value();
            released.wait();
            workerReturned = true;
            return 1;
        };
        AsyncCoCall(test.context, job);
    });
    started.get_future().wait();
    std::thread releaser([&] { release.set_value(); });
    invoker.Stop();  // joins the worker before the frame is gone
    EXPECT_TRUE(workerReturned);
    releaser.join();
    test.RunQueue(2);  // the late result reaches no handler
}

}  // namespace
}  // namespace ovra::zenkard
