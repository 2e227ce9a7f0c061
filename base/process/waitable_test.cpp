/*
 * Tests the readiness primitives: conditions that run registered callbacks when made ready,
 * waiters that watch several of them and give the index of the one recorded first, and the yield
 * hook that waits of a not ready condition go through. Many checks use zero spans or deadlines
 * already passed, so the answer comes without sleeping. Where another thread writes a plain
 * variable, the test joins it before reading. The yield processor sits in one process-wide
 * factory, so the test that installs one does it in an inner block and finds the slot empty again
 * afterwards.
 */
#include "base/process/waitable.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/process/yield_processor.h"

namespace ovra {
namespace {

using ovra::testing::kGenerous;

// A full second back, so the deadline has passed however soon it is compared with the clock.
DateTime Past() { return DateTime::Now() - DateTimeDelta(steps::Seconds(1)); }

// Counts the callbacks currently registered through the virtual operations.
class CountingCondition : public Condition {
public:
    // The count works because Waiter registers and removes through these virtual operations. It is
    // a plain int, so the calls must come from one thread.
    CallbackPosition AddOnReadyCallback(Callback f) override {
        ++live;
        return Condition::AddOnReadyCallback(std::move(f));
    }
    void RemoveOnReadyCallback(CallbackPosition position) override {
        --live;
        Condition::RemoveOnReadyCallback(position);
    }
    int live = 0;
};

// The second SetReady finds the condition ready already, which is no transition, so the list stays
// {1, 2} instead of growing to {1, 2, 1, 2}.
TEST(Condition, SetReadyRunsCallbacksOnceInRegistrationOrder) {
    Condition condition;
    std::vector<int> runs;
    condition.AddOnReadyCallback([&] { runs.push_back(1); });
    condition.AddOnReadyCallback([&] { runs.push_back(2); });
    EXPECT_FALSE(condition.IsReady());
    condition.SetReady();
    condition.SetReady();
    EXPECT_TRUE(condition.IsReady());
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

// Uses a ResetCondition because only a second transition can show that the callback stayed
// registered. The run count goes 1 at the add, 2 after Reset and SetReady, and stays 2 once the
// position is removed.
TEST(Condition, CallbackAddedWhenReadyRunsAtOnceOnTheAddingThreadAndStaysRegistered) {
    ResetCondition condition;
    condition.SetReady();
    std::vector<std::thread::id> runs;
    const auto position =
        condition.AddOnReadyCallback([&] { runs.push_back(std::this_thread::get_id()); });
    // ASSERT rather than EXPECT: the next line indexes runs[0], which must exist.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::this_thread::get_id());

    condition.Reset();
    condition.SetReady();  // still registered: runs again
    EXPECT_EQ(runs.size(), 2u);

    condition.RemoveOnReadyCallback(position);
    condition.Reset();
    condition.SetReady();
    EXPECT_EQ(runs.size(), 2u);
}

// A ready condition calls the callback during the add, so an empty one throws there, out of
// AddOnReadyCallback itself.
TEST(Condition, EmptyCallbackOnAReadyConditionThrowsBadFunctionCall) {
    Condition condition;
    condition.SetReady();
    EXPECT_THROW(condition.AddOnReadyCallback(Waitable::Callback()), std::bad_function_call);
}

// Two transitions with two callbacks give "ab" twice. The zero wait between them shows that Reset
// makes waits fail again, not only IsReady.
TEST(ResetCondition, EveryTransitionToReadyRunsEveryCallbackInOrder) {
    ResetCondition condition;
    std::string runs;
    condition.AddOnReadyCallback([&] { runs += 'a'; });
    condition.AddOnReadyCallback([&] { runs += 'b'; });
    condition.SetReady();
    condition.Reset();
    EXPECT_FALSE(condition.IsReady());
    EXPECT_FALSE(condition.WaitFor(DateTimeDelta()));
    condition.SetReady();
    EXPECT_EQ(runs, "abab");
}

// With no time left, the result of a wait is the readiness itself: false for the untouched
// condition, true after SetReady. Negative infinity must work as an ordinary passed deadline.
TEST(Condition, PassedDeadlinesGiveTheCurrentReadinessAtOnce) {
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        Condition condition;
        if (ready) condition.SetReady();
        EXPECT_EQ(condition.WaitUntil(Past()), ready);
        EXPECT_EQ(condition.WaitUntil(DateTime::NegInfinity()), ready);
        EXPECT_EQ(condition.WaitFor(DateTimeDelta()), ready);
        EXPECT_EQ(detail::WaitNextUntil(condition, Past()), ready);
    }
}

// Nothing orders SetReady against the start of the waits, so a waiter may already sleep or may
// arrive when the condition is ready; both must end in true. Each thread writes its own array
// element, and the joins make those writes visible to the final check.
TEST(Condition, WaitersOnOtherThreadsWakeWhenMadeReady) {
    Condition condition;
    bool results[3] = {false, false, false};
    std::vector<std::thread> waiters;
    waiters.emplace_back([&] {
        condition.Wait();
        results[0] = true;
    });
    waiters.emplace_back([&] { results[1] = condition.WaitFor(kGenerous); });
    waiters.emplace_back([&] { results[2] = condition.WaitUntil(DateTime::PosInfinity()); });
    condition.SetReady();
    for (auto& t : waiters) t.join();
    EXPECT_TRUE(results[0] && results[1] && results[2]);
}

TEST(Condition, WaitCallbackRunsOnceForEachWaitThatFindsTheConditionNotReady) {
    Condition condition;
    int prods = 0;
    std::thread producer;
    // Prods the producer into action: the first consumer starts it.
    condition.SetWaitCallback([&] {
        // Only the first prod may start the thread: assigning to a std::thread that is still
        // joinable calls std::terminate.
        if (prods++ == 0) producer = std::thread([&] { condition.SetReady(); });
    });
    EXPECT_FALSE(detail::WaitNextUntil(condition, Past()));  // no wait, no prod
    EXPECT_EQ(prods, 0);
    condition.Wait();
    // The join must come before the test ends, since the producer uses the condition by reference
    // and destroying a joinable thread terminates the program.
    producer.join();
    EXPECT_EQ(prods, 1);
    condition.Wait();  // ready: no prod
    EXPECT_TRUE(condition.WaitFor(DateTimeDelta()));
    EXPECT_EQ(prods, 1);
}

// Adding a callback to a not ready condition counts as waiting for it, so it prods as well. A null
// wait callback turns this off: the second add leaves the count at 1.
TEST(Condition, WaitCallbackAlsoRunsWhenACallbackIsAddedWhileNotReady) {
    Condition condition;
    int prods = 0;
    condition.SetWaitCallback([&] { ++prods; });
    condition.AddOnReadyCallback([] {});
    EXPECT_EQ(prods, 1);
    condition.SetWaitCallback(nullptr);
    condition.AddOnReadyCallback([] {});
    EXPECT_EQ(prods, 1);
}

// The exception leaves through SetReady after 'a' has run, so 'c' is skipped and the string stays
// "a". Readiness must not depend on the callbacks finishing, or the waiter would sleep until its
// timeout and report false.
TEST(Condition, ThrowingCallbackStopsTheRunButLeavesTheConditionReadyAndWakesWaiters) {
    Condition condition;
    std::string runs;
    condition.AddOnReadyCallback([&] { runs += 'a'; });
    condition.AddOnReadyCallback([&]() -> void { throw std::runtime_error("callback failed"); });
    condition.AddOnReadyCallback([&] { runs += 'c'; });
    bool woke = false;
    std::thread waiter([&] { woke = condition.WaitFor(kGenerous); });
    EXPECT_THROW(condition.SetReady(), std::runtime_error);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(condition.IsReady());
    EXPECT_EQ(runs, "a");
}

// Without a flag in the base there is no transition to detect, so each SetReady call runs the
// callbacks: two calls, two runs. Condition, which keeps a flag, runs them once in the same
// situation.
TEST(Waitable, BaseSetReadyRunsCallbacksAndKeepsNoFlag) {
    // The least derived waitable: readiness kept by the derived class, here never.
    struct Bare : Waitable {
        void Wait() override {}
        bool WaitFor(const DateTimeDelta&) override { return false; }
        bool WaitUntil(const DateTime&) override { return false; }
        bool IsReady() const override { return false; }
    } bare;
    int runs = 0;
    bare.AddOnReadyCallback([&] { ++runs; });
    bare.SetReady();
    bare.SetReady();
    EXPECT_EQ(runs, 2);
}

// Indexes follow the order of the adds. The second condition is ready when added, so 1 is recorded
// at once and making the first ready later does not replace it. The second query shows that
// waiting does not use up the result.
TEST(Waiter, AReadyWaitableIsRecordedAtAddAndWinsOverLaterOnes) {
    Condition first, second, third;
    second.SetReady();
    Waiter waiter;
    EXPECT_EQ(waiter.Add(first), 0u);
    EXPECT_EQ(waiter.Add(second), 1u);
    EXPECT_EQ(waiter.Add(third), 2u);
    first.SetReady();
    EXPECT_EQ(waiter.Wait(), 1u);
    EXPECT_EQ(waiter.WaitFor(DateTimeDelta()), std::optional<std::size_t>(1));
}

TEST(Waiter, WakesWithTheIndexOfTheWaitableMadeReadyOnAnotherThread) {
    // Declared before the waiter, so destroyed after it: the waiter can still remove its callbacks
    // from them.
    Condition a, b, c;
    Waiter waiter;
    waiter.Add(a);
    waiter.Add(b);
    waiter.Add(c);
    // Shows that nothing is recorded yet, so the index 2 below can only come from the producer.
    EXPECT_EQ(waiter.WaitFor(DateTimeDelta()), std::nullopt);
    std::thread producer([&] { c.SetReady(); });
    EXPECT_EQ(waiter.Wait(), 2u);
    producer.join();
}

TEST(Waiter, TimedWaitsEndEmptyWithoutAReadyWaitable) {
    Condition never;
    Waiter waiter;
    waiter.Add(never);
    EXPECT_EQ(waiter.WaitFor(DateTimeDelta(steps::Milliseconds(5))), std::nullopt);
    EXPECT_EQ(waiter.WaitUntil(Past()), std::nullopt);
}

// The 0 from Wait is also the index of a first waitable, so a caller cannot tell the two apart by
// the value; the timed waits give an empty optional instead.
TEST(Waiter, WithoutWaitablesWaitGivesZeroAndTimedWaitsGiveNothing) {
    Waiter waiter;
    EXPECT_EQ(waiter.Wait(), 0u);
    EXPECT_EQ(waiter.WaitFor(DateTimeDelta(steps::Milliseconds(5))), std::nullopt);
}

// The index is taken as given, with no waitable added under it: 7 is kept and the later 3 is
// ignored.
TEST(Waiter, MakeReadyKeepsTheFirstIndex) {
    Waiter waiter;
    waiter.MakeReady(7);
    waiter.MakeReady(3);
    EXPECT_EQ(waiter.WaitFor(DateTimeDelta()), std::optional<std::size_t>(7));
}

TEST(Waiter, DestroyingItLeavesNoCallbackBehind) {
    CountingCondition a, b;
    {
        Waiter waiter;
        waiter.Add(a);
        waiter.Add(b);
        EXPECT_EQ(a.live + b.live, 2);
    }
    EXPECT_EQ(a.live + b.live, 0);
    a.SetReady();  // would touch the destroyed Waiter if its callback were left
    b.SetReady();
}

// Overrides the blocking wait so that reaching it fails the test. The expired deadline must be
// answered from readiness alone.
TEST(WaitNextUntil, PassedDeadlineNeverCallsTheBlockingWait) {
    struct NoWait : Condition {
        bool WaitUntil(const DateTime&) override {
            ADD_FAILURE() << "blocking wait called";
            return false;
        }
    } waitable;
    EXPECT_FALSE(detail::WaitNextUntil(waitable, Past()));
}

// Records the yields it is offered.
class RecordingYield : public YieldProcessor {
public:
    void Yield() override { calls.push_back("once"); }
    void Yield(const DateTime&) override { calls.push_back("time"); }
    void Yield(Waitable&) override { calls.push_back("waitable"); }
    void Yield(Waitable&, const DateTime&) override { calls.push_back("waitable+time"); }
    std::vector<std::string> calls;
};

// The condition is never made ready and the deadlines are infinite, so a Yield that blocked by
// itself would hang the test. The ASSERT guards the premise that no processor is installed.
TEST(Yield, WithoutAProcessorEveryOverloadReturnsAtOnce) {
    ASSERT_EQ(YieldProcessor::Instance(), nullptr);
    Condition condition;
    ovra::Yield();
    ovra::Yield(DateTime::PosInfinity());
    ovra::Yield(condition);
    ovra::Yield(condition, DateTime::PosInfinity());
    EXPECT_FALSE(condition.WaitFor(DateTimeDelta(steps::Milliseconds(1))));
}

// The recording processor returns without doing any work, so the condition stays not ready and the
// waits must end by their own expired deadlines. An untimed Wait before SetReady would block
// forever here. Both timed forms arrive as "waitable+time", the waits after SetReady add nothing,
// and the direct call adds "once".
TEST(Yield, WaitsOfANotReadyConditionOfferThemselvesToTheInstalledProcessor) {
    std::vector<std::string> calls;
    {
        Factory::TemplateItem<YieldProcessor, RecordingYield> item(GetYieldProcessorFactory());
        ASSERT_EQ(YieldProcessor::Instance(), &item.Implementation());
        Condition condition;
        condition.WaitFor(DateTimeDelta());
        condition.WaitUntil(Past());
        condition.SetReady();
        condition.Wait();  // ready: nothing to yield for
        condition.WaitFor(DateTimeDelta());
        ovra::Yield();
        // Copied out before the block ends, because the item and its processor are destroyed
        // there.
        calls = item.Implementation().calls;
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"waitable+time", "waitable+time", "once"}));
    EXPECT_EQ(YieldProcessor::Instance(), nullptr);
}

}  // namespace
}  // namespace ovra
