/*
 * Checks that counts, holders and queued tasks are neither lost nor handed out twice. In the
 * CondSemaphore tests a waiter thread posts `admitted` once it is let in: a short TimedWait that
 * must fail shows the thread still blocked, and one bounded by kLimitMs shows that it got through.
 * Each thread is joined before the objects it captured go away.
 */
#include "base/process/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/process/task_queue_policy.h"

namespace ovra {
namespace {

using testing::kLimitMs;

TEST(SemaphoreTest, TimedWaitZeroIsANonBlockingTry) {
    Semaphore empty(0);
    EXPECT_FALSE(empty.TimedWait(0));
    Semaphore one(1);
    EXPECT_TRUE(one.TimedWait(0));
    EXPECT_FALSE(one.TimedWait(0)) << "the first try took the only count";
}

// The post may come before or after the wait starts; the count keeps an early post, so both orders
// end the wait.
TEST(SemaphoreTest, InfiniteTimedWaitReturnsOncePosted) {
    Semaphore semaphore(0);
    std::thread poster([&] { semaphore.Post(); });
    EXPECT_TRUE(semaphore.TimedWait(Semaphore::kInfinite));
    poster.join();
}

// `a` starts at 0, so its two successful tries can only come from the count of 2 that `b` held.
TEST(SemaphoreTest, MoveAssignmentTakesTheOtherSemaphore) {
    Semaphore a(0);
    Semaphore b(2);
    a = std::move(b);
    EXPECT_TRUE(a.TimedWait(0));
    EXPECT_TRUE(a.TimedWait(0));
    EXPECT_FALSE(a.TimedWait(0));
}

TEST(CondSemaphoreTest, AdmitsWhileThePredicateAllowsAndWakesOnRelease) {
    CondSemaphore slots([](unsigned long holders) { return holders < 2; });
    auto first = slots.Wait();
    auto second = slots.Wait();
    Semaphore admitted(0);
    // Lives outside the lambda, so the third holder stays when the thread ends. Its Wait is
    // refused at 2 < 2 and admitted after the reset, when the predicate gets 1.
    std::shared_ptr<CondSemaphore::Locker> third;
    std::thread waiter([&] {
        third = slots.Wait();
        admitted.Post();
    });
    EXPECT_FALSE(admitted.TimedWait(50)) << "a third holder got in while two held";
    first.reset();
    EXPECT_TRUE(admitted.TimedWait(kLimitMs));
    waiter.join();
}

TEST(CondSemaphoreTest, NotifyMakesWaitersAskAgain) {
    std::atomic<bool> open{false};
    CondSemaphore gate([&](unsigned long) { return open.load(); });
    Semaphore admitted(0);
    std::thread waiter([&] {
        auto holder = gate.Wait();
        admitted.Post();
    });
    EXPECT_FALSE(admitted.TimedWait(50));
    // Must precede Notify: a waiter woken earlier would get false from the predicate and block
    // again.
    open = true;
    gate.Notify();
    EXPECT_TRUE(admitted.TimedWait(kLimitMs));
    waiter.join();
}

TEST(CondSemaphoreTest, AHolderMayOutliveItsSemaphore) {
    std::shared_ptr<CondSemaphore::Locker> holder;
    {
        CondSemaphore slots([](unsigned long holders) { return holders < 1; });
        holder = slots.Wait();
    }
    holder.reset();  // must not touch freed memory (checked under sanitizers)
}

TEST(TaskQueuePolicyTest, TasksComeOutInOrderOnePostEach) {
    TaskQueuePolicy queue;
    std::vector<int> ran;
    std::vector<std::unique_ptr<Task>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(std::make_unique<FunctionObjectTask>([&ran, i] { ran.push_back(i); }));
    EXPECT_EQ(queue.AddTask(tasks[0].get()), 1u);
    EXPECT_EQ(queue.AddTask(tasks[1].get()), 2u);
    EXPECT_EQ(queue.AddTask(tasks[2].get()), 3u);
    EXPECT_EQ(queue.TasksCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.TimedWait(0));
        Task* task = queue.GetTask();
        ASSERT_EQ(task, tasks[i].get());
        task->Execute();
    }
    EXPECT_FALSE(queue.TimedWait(0)) << "one post per task";
    EXPECT_EQ(queue.GetTask(), nullptr);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(TaskQueuePolicyTest, ConsumersOnOtherThreadsGetEveryTaskOnce) {
    TaskQueuePolicy queue;
    constexpr int kTasks = 1000;
    std::atomic<int> executed{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < 4; ++c) {
        consumers.emplace_back([&] {
            // The time limit lets idle consumers leave: while the last task runs, `taken` is 999
            // and the others keep timing out, until they read 1000 and stop. `taken` goes up only
            // after Execute, so 1000 means every task has run.
            while (taken.load() < kTasks) {
                if (!queue.TimedWait(100)) continue;
                std::unique_ptr<Task> task(queue.GetTask());
                if (!task) continue;
                task->Execute();
                ++taken;
            }
        });
    }
    for (int i = 0; i < kTasks; ++i) queue.AddTask(new FunctionObjectTask([&] { ++executed; }));
    for (auto& consumer : consumers) consumer.join();
    EXPECT_EQ(executed.load(), kTasks);
    EXPECT_EQ(queue.TasksCount(), 0u);
}

TEST(TaskQueuePolicyTest, AnEmptyFunctionTaskDoesNothing) {
    FunctionObjectTask task{std::function<void()>()};
    task.Execute();
}

TEST(TaskQueuePolicyTest, OptimalThreadCountIsNeverZero) { EXPECT_GE(OptimalThreadCount(), 1u); }

}  // namespace
}  // namespace ovra
