/*
 * Tests the batch runner with real threads: worker counts, one run per task, exceptions, thread
 * names and reuse of a pool. Tasks and callbacks leave their traces in local variables, which the
 * tests check after ExecuteTasks has returned and thus joined the workers. What several workers
 * may write at once is atomic or under a mutex.
 */
#include "base/process/scoped_thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/thread_name.h"

namespace ovra {
namespace {

// The event list needs no lock because only the thread calling ExecuteTasks appends to it; the two
// worker counters are atomic because workers raise them concurrently.
class CountingObserver : public ScopedThreadPoolObserver {
public:
    void OnExecuteStart(unsigned long workerCount) override {
        workers = workerCount;
        events.push_back("start");
    }
    void OnAllWorkersStarted() override { events.push_back("all started"); }
    void OnExecuteFinish() override { events.push_back("finish"); }
    void OnWorkerStart() override { ++workerStarts; }
    void OnWorkerFinish() override { ++workerFinishes; }

    // A value no case expects, so a missing OnExecuteStart shows up.
    unsigned long workers = 99;
    std::vector<std::string> events;
    std::atomic<int> workerStarts{0};
    std::atomic<int> workerFinishes{0};
};

TEST(ScopedThreadPoolTest, RunsEveryTaskOnceOnAtMostThreadCountWorkers) {
    struct Case {
        int tasks;
        unsigned long threads;
        unsigned long expectedWorkers;
    };
    // In turn: the thread limit decides, the task count decides, nothing is queued, and no thread
    // is allowed. In the last case the five tasks stay queued and are destroyed with the pool.
    for (const Case& c : {Case{10, 4, 4}, Case{2, 8, 2}, Case{0, 4, 0}, Case{5, 0, 0}}) {
        ScopedThreadPool pool(L"Batch", nullptr);
        pool.SetThreadCount(c.threads);
        // Atomics can't be moved, so the vector gets its full size here and never grows.
        std::vector<std::atomic<int>> runs(c.tasks);
        std::mutex idsLock;
        std::set<std::thread::id> ids;
        for (int i = 0; i < c.tasks; ++i) {
            pool.AddTask([&, i] {
                ++runs[i];
                std::lock_guard<std::mutex> guard(idsLock);
                ids.insert(std::this_thread::get_id());
            });
        }
        CountingObserver observer;
        pool.ExecuteTasks(&observer);

        EXPECT_EQ(observer.workers, c.expectedWorkers) << c.tasks << " tasks";
        // The calling thread's three events come in this order even with zero workers.
        EXPECT_EQ(observer.events, (std::vector<std::string>{"start", "all started", "finish"}));
        EXPECT_EQ(observer.workerStarts, static_cast<int>(c.expectedWorkers));
        EXPECT_EQ(observer.workerFinishes, static_cast<int>(c.expectedWorkers));
        // Only an upper bound holds: one worker may empty the queue before another gets a task.
        EXPECT_LE(ids.size(), c.expectedWorkers);
        // The calling thread only waits and runs no task itself.
        EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
        const int expectedRuns = c.expectedWorkers > 0 ? 1 : 0;
        for (int i = 0; i < c.tasks; ++i) EXPECT_EQ(runs[i], expectedRuns) << "task " << i;
    }
}

// Eight workers compete for 5000 tiny tasks, so a task taken twice or lost would show as a count
// other than 1.
TEST(ScopedThreadPoolTest, ManyTasksUnderLoadRunOnceEach) {
    ScopedThreadPool pool(L"Load", nullptr);
    pool.SetThreadCount(8);
    constexpr int kTasks = 5000;
    std::vector<std::atomic<int>> runs(kTasks);
    for (int i = 0; i < kTasks; ++i) pool.AddTask([&runs, i] { ++runs[i]; });
    pool.ExecuteTasks(nullptr);
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(runs[i], 1) << "task " << i;
}

TEST(ScopedThreadPoolTest, ThrowingTaskGoesToTheCallbackAndTheRestStillRun) {
    // Two workers can report errors at the same moment, so the callback locks the list.
    std::mutex lock;
    std::vector<std::string> errors;
    ScopedThreadPool pool(L"Errors", [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            std::lock_guard<std::mutex> guard(lock);
            errors.push_back(error.what());
        }
    });
    pool.SetThreadCount(2);
    std::atomic<int> ran{0};
    pool.AddTask([] { throw std::runtime_error("first"); });
    for (int i = 0; i < 6; ++i) pool.AddTask([&] { ++ran; });
    pool.AddTask([] { throw std::logic_error("second"); });
    pool.ExecuteTasks(nullptr);
    EXPECT_EQ(ran, 6);
    // The two failing tasks may run on different workers and report in either order; sorting makes
    // the comparison independent of that.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"first", "second"}));
}

TEST(ScopedThreadPoolTest, WithoutCallbackAThrowingTaskIsDropped) {
    ScopedThreadPool pool(L"Drop", nullptr);
    pool.SetThreadCount(1);
    // A plain bool is enough: joining the worker makes its write visible before the check.
    bool after = false;
    // An int rather than a std::exception, so the worker has to catch every type to reach the
    // second task.
    pool.AddTask([] { throw 42; });
    pool.AddTask([&] { after = true; });
    pool.ExecuteTasks(nullptr);
    EXPECT_TRUE(after);
}

TEST(ScopedThreadPoolTest, WorkersCarryThePoolNameAndThePoolRunsAgain) {
    ScopedThreadPool pool(L"NamedBatch", nullptr);
    pool.SetThreadCount(2);
    std::mutex lock;
    std::vector<std::wstring> names;
    auto record = [&] {
        std::lock_guard<std::mutex> guard(lock);
        names.push_back(GetCurrentThreadName());
    };
    pool.AddTask(record);
    pool.ExecuteTasks(nullptr);
    pool.AddTask(record);
    pool.AddTask(record);
    pool.ExecuteTasks(nullptr);
    // One name comes from the first batch and two from the second, whichever worker ran them.
    EXPECT_EQ(names, std::vector<std::wstring>(3, L"NamedBatch"));
}

}  // namespace
}  // namespace ovra
