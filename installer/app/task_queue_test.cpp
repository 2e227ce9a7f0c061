#include "installer/app/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ovra::zenkard::task_queue {
namespace {

class TaskQueueTest : public ::testing::Test {
protected:
    // Pushes a task that records `name` when it runs.
    void PushRecord(const std::string& name) {
        queue.Push(Task([this, name] { ran.push_back(name); }));
    }

    TaskQueueSystem queue;
    std::vector<std::string> ran;
};

TEST(TaskTest, RunsItsCallableAndIsEmptyAfterAMove) {
    int calls = 0;
    Task task([&calls] { ++calls; });
    ASSERT_TRUE(task);
    Task moved(std::move(task));
    EXPECT_FALSE(task);  // NOLINT(bugprone-use-after-move): moved-from state is specified
    task();              // an empty task does nothing
    moved();
    EXPECT_EQ(calls, 1);
}

TEST_F(TaskQueueTest, RunsABatchInPushOrderAndThenGivesAWaiterThatDoesNotSleep) {
    PushRecord("a");
    PushRecord("b");
    PushRecord("c");
    auto waiter = queue.ProcessTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    // The pushes happened before the pass: their signal is left for this waiter.
    waiter->Wait();
}

TEST_F(TaskQueueTest, PushAfterThePassWakesTheWaiterMadeAtItsEnd) {
    auto waiter = queue.ProcessTasks();
    EXPECT_TRUE(ran.empty());
    PushRecord("late");
    waiter->Wait();  // returns at once: the push signalled it
    waiter = queue.ProcessTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"late"}));
}

TEST_F(TaskQueueTest, SafeQueueEmplaceRunsAMoveOnlyCallableOnceAfterEarlierPushes) {
    QueueHandle handle{&queue};
    const SafeQueue& safe = handle;
    PushRecord("a");
    safe.Emplace([this, text = std::make_unique<std::string>("b")] { ran.push_back(*text); });
    auto waiter = queue.ProcessTasks();
    waiter = queue.ProcessTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(TaskQueueTest, TasksPushedByATaskRunInTheNextPass) {
    queue.Push(Task([this] {
        ran.push_back("outer");
        PushRecord("inner");
    }));
    auto waiter = queue.ProcessTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
    waiter->Wait();  // does not sleep: a task is waiting
    queue.ProcessTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(TaskQueueTest, AThrowingTaskLeavesTheRestOfItsBatchForTheNextPass) {
    PushRecord("a");
    queue.Push(Task([] { throw std::runtime_error("boom"); }));
    PushRecord("c");
    EXPECT_THROW(queue.ProcessTasks(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    PushRecord("d");
    auto waiter = queue.ProcessTasks();
    // The task left behind keeps its place ahead of the later push.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(TaskQueueTest, AnEmptyTaskIsSkipped) {
    Task empty;
    queue.Push(std::move(empty));
    PushRecord("after");
    queue.ProcessTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"after"}));
}

TEST_F(TaskQueueTest, PushLeavesTheCallersTaskEmpty) {
    Task task([] {});
    queue.Push(std::move(task));
    EXPECT_FALSE(task);  // NOLINT(bugprone-use-after-move)
}

TEST_F(TaskQueueTest, WaitingTwiceOnOneWaiterThrows) {
    PushRecord("x");
    auto waiter = queue.ProcessTasks();
    PushRecord("y");
    waiter->Wait();
    EXPECT_THROW(waiter->Wait(), std::future_error);
}

TEST(TaskQueueDestructionTest, WakesASleepingConsumerAndDiscardsQueuedTasks) {
    auto queue = std::make_unique<TaskQueueSystem>();
    auto waiter = queue->ProcessTasks();
    std::thread consumer([&waiter] { waiter->Wait(); });
    bool ran = false;
    // Pushed after the waiter was made: it signals the waiter, but no pass runs it.
    queue->Push(Task([&ran] { ran = true; }));
    queue.reset();
    consumer.join();
    EXPECT_FALSE(ran);
}

TEST(TaskQueueDestructionTest, WakesAConsumerWaitingOnAQuietQueue) {
    auto queue = std::make_unique<TaskQueueSystem>();
    auto waiter = queue->ProcessTasks();
    std::promise<void> started;
    std::thread consumer([&] {
        started.set_value();
        waiter->Wait();
    });
    started.get_future().wait();
    queue.reset();  // whether or not the consumer sleeps yet, it must return
    consumer.join();
}

// Producers on several threads, one consumer sleeping between passes: every task runs
// exactly once, each producer's tasks in its push order, and no wake-up is lost (a lost one
// leaves the consumer asleep and the test never ends).
TEST(TaskQueueThreadsTest, ManyProducersOneConsumerLosesNoTaskAndNoWakeUp) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 5000;
    TaskQueueSystem queue;
    std::vector<std::vector<int>> seen(kProducers);
    int total = 0;

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                queue.Push(Task([&, p, i] {
                    seen[p].push_back(i);
                    ++total;
                }));
            }
        });
    }
    int passes = 0;
    while (total < kProducers * kPerProducer) {
        auto waiter = queue.ProcessTasks();
        ++passes;
        if (total == kProducers * kPerProducer) break;
        waiter->Wait();
    }
    for (auto& producer : producers) producer.join();

    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kPerProducer)) << "producer " << p;
        for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
    // Bursts are drained in batches, not one task per pass.
    EXPECT_LT(passes, kProducers * kPerProducer);
}

// The consumer sleeps on every waiter it gets; a single producer pushes one task per
// round after the consumer has answered the previous one. Each push must wake it.
TEST(TaskQueueThreadsTest, EveryPushWakesASleepingConsumer) {
    constexpr int kRounds = 2000;
    TaskQueueSystem queue;
    std::atomic<int> done{0};
    std::thread consumer([&] {
        while (done.load() < kRounds) {
            auto waiter = queue.ProcessTasks();
            if (done.load() >= kRounds) break;
            waiter->Wait();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        std::promise<void> answered;
        queue.Push(Task([&] {
            done.fetch_add(1);
            answered.set_value();
        }));
        answered.get_future().wait();
    }
    consumer.join();
    EXPECT_EQ(done.load(), kRounds);
}

}  // namespace
}  // namespace ovra::zenkard::task_queue
