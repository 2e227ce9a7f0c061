#include "libs/pipeline/pipeline/async_co_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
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

// A job that must not be left half-done is waited for when the stage goes.
TEST_F(AsyncCoCallTest, TearDownWaitsForAJobThatAsksForIt) {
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
        AsyncCoCall(test.context, job, WhenUnwound::WaitForTheJob);
    });
    started.get_future().wait();
    std::thread releaser([&] { release.set_value(); });
    invoker.Stop();  // joins the worker before the frame is gone
    EXPECT_TRUE(workerReturned);
    releaser.join();
    test.RunQueue(2);  // the late result reaches no handler
}

// A cancelled run ends whatever its worker waits for (an open the system never completes):
// the stage goes at once, the worker runs on with what it owns, and its value, when it comes,
// reaches no one.
TEST_F(AsyncCoCallTest, TearDownLeavesABlockedJobAndDropsItsValue) {
    struct Shared {
        std::promise<void> started;
        std::promise<void> release;
        std::promise<void> gone;  // the job, and all it owns, destroyed
        std::atomic<bool> returned{false};
    };
    auto shared = std::make_shared<Shared>();
    std::shared_future<void> released = shared->release.get_future().share();
    std::future<void> gone = shared->gone.get_future();
    struct Sentinel {
        std::shared_ptr<Shared> shared;
        ~Sentinel() { shared->gone.set_value(); }
    };
    bool resumed = false;
    Run([&] {
        auto job = [sentinel = std::shared_ptr<Sentinel>(new Sentinel{shared}), released] {
            sentinel->shared->started.set_value();
            released.wait();
            sentinel->shared->returned = true;
            return std::string("late");
        };
        AsyncCoCall(test.context, std::move(job));
        resumed = true;
    });
    shared->started.get_future().wait();
    // Lets a worker that the stage's end waits for go after a limit far above what ending
    // the stage costs, so that such a wait shows as a failure instead of a hang.
    std::promise<void> stopped;
    std::thread watchdog([&shared, done = stopped.get_future()] {
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
            shared->release.set_value();
        }
    });
    invoker.Stop();
    const bool returnedBeforeStop = shared->returned;
    stopped.set_value();
    watchdog.join();
    EXPECT_FALSE(returnedBeforeStop);
    if (!returnedBeforeStop) shared->release.set_value();
    gone.wait();
    test.RunQueue(2);
    EXPECT_FALSE(resumed);
}

// A job that can undo what it started is asked to stop when the stage goes, and the stage's
// end waits for it to have done so; a job that ends by itself keeps its token unrequested.
TEST_F(AsyncCoCallTest, TearDownStopsAJobThatTakesAStopTokenAndWaitsForItsEnd) {
    struct Shared {
        std::promise<void> started;
        std::atomic<bool> undone{false};
    };
    auto shared = std::make_shared<Shared>();
    std::optional<bool> stoppedAlone;
    bool resumed = false;
    Run([&] {
        auto alone = [](std::stop_token stop) { return stop.stop_requested(); };
        stoppedAlone = AsyncCoCall(test.context, alone, WhenUnwound::StopTheJob);
        auto job = [shared](std::stop_token stop) {
            shared->started.set_value();
            // Bounded, so that a stop that never comes fails the test instead of hanging it.
            std::mutex mutex;
            std::unique_lock<std::mutex> lock(mutex);
            std::condition_variable_any().wait_for(lock, stop, std::chrono::seconds(60),
                                                   [] { return false; });
            shared->undone = stop.stop_requested();
            return 1;
        };
        AsyncCoCall(test.context, std::move(job), WhenUnwound::StopTheJob);
        resumed = true;
    });
    test.RunUntil([&] { return stoppedAlone.has_value(); });
    EXPECT_FALSE(*stoppedAlone);
    shared->started.get_future().wait();
    invoker.Stop();
    EXPECT_TRUE(shared->undone);
    test.RunQueue(2);
    EXPECT_FALSE(resumed);
}

// A job asked to stop that does not end (stuck in a call that never returns) is waited for
// only within the limit: the stage goes, the job runs on with what it owns.
TEST_F(AsyncCoCallTest, TearDownLeavesAStoppedJobThatDoesNotEnd) {
    struct Shared {
        std::promise<void> started;
        std::promise<void> release;
        std::promise<void> gone;  // the job, and all it owns, destroyed
        std::atomic<bool> returned{false};
    };
    auto shared = std::make_shared<Shared>();
    std::shared_future<void> released = shared->release.get_future().share();
    std::future<void> gone = shared->gone.get_future();
    struct Sentinel {
        std::shared_ptr<Shared> shared;
        ~Sentinel() { shared->gone.set_value(); }
    };
    Run([&] {
        auto job = [sentinel = std::shared_ptr<Sentinel>(new Sentinel{shared}),
                    released](std::stop_token) {
            sentinel->shared->started.set_value();
            released.wait();
            sentinel->shared->returned = true;
            return 1;
        };
        AsyncCoCall(test.context, std::move(job), WhenUnwound::StopTheJob);
    });
    shared->started.get_future().wait();
    // Lets the job go after a limit far above the stage's wait, so that a wait without limit
    // shows as a failure instead of a hang.
    std::promise<void> stopped;
    std::thread watchdog([&shared, done = stopped.get_future()] {
        if (done.wait_for(kStoppedJobWait * 6) == std::future_status::timeout) {
            shared->release.set_value();
        }
    });
    invoker.Stop();
    const bool returnedBeforeStop = shared->returned;
    stopped.set_value();
    watchdog.join();
    EXPECT_FALSE(returnedBeforeStop);
    if (!returnedBeforeStop) shared->release.set_value();
    gone.wait();
    test.RunQueue(2);
}

}  // namespace
}  // namespace ovra::zenkard
