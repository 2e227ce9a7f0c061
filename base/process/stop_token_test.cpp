/*
 * Exercises cooperative cancellation end to end: a source makes a request, its tokens raise an
 * exception or cut a wait short, callbacks run, and linked sources follow. Token calls go through
 * a helper that turns the interruption exception into a bool, so either outcome fits one
 * assertion. Where another thread makes the request or readies the data, the expected result holds
 * whichever thread gets there first, and that thread is joined before the objects it captured by
 * reference go away.
 */
#include "base/process/stop_token.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"

namespace ovra {
namespace {

using ovra::testing::kGenerous;

// Whether `f` raised the interruption, checking its code and message.
template <class F>
bool Interrupted(F&& f) {
    // Only the interruption type is caught: any other exception escapes to the calling test
    // instead of passing for "not interrupted".
    try {
        f();
    } catch (const ExecutionInterruptedException& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(), L"Задача была прервана");
        return true;
    }
    return false;
}

TEST(StopToken, InterruptionPointRaisesOnlyAfterARequest) {
    StopSource source;
    const StopToken token = source.GetToken();
    EXPECT_TRUE(token.CanBeInterrupted());
    EXPECT_FALSE(Interrupted([&] { token.InterruptionPoint(); }));
    source.RequestInterruption();
    EXPECT_TRUE(source.InterruptionRequested());
    EXPECT_TRUE(token.InterruptionRequested());
    EXPECT_TRUE(Interrupted([&] { token.InterruptionPoint(); }));
}

TEST(StopToken, AnEmptyTokenIsNeverInterrupted) {
    const StopToken token;
    EXPECT_FALSE(token.CanBeInterrupted());
    EXPECT_FALSE(token.InterruptionRequested());
    EXPECT_FALSE(Interrupted([&] { token.InterruptionPoint(); }));
    bool ran = false;
    StopCallback callback(token, [&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(StopCallback, RunsOnceOnTheRequestingThread) {
    StopSource source;
    // Written by the requester without a lock; the join below orders those writes before the
    // comparison.
    std::vector<std::thread::id> runs;
    StopCallback callback(source.GetToken(), [&] { runs.push_back(std::this_thread::get_id()); });
    std::thread requester([&] {
        source.RequestInterruption();
        source.RequestInterruption();
    });
    // Read before the join, because a joined thread object only reports the default id.
    const std::thread::id requesterId = requester.get_id();
    requester.join();
    // One comparison checks both the thread and the count: a run caused by the second request
    // would add a second element.
    EXPECT_EQ(runs, std::vector<std::thread::id>{requesterId});
}

TEST(StopCallback, MadeAfterTheRequestRunsBeforeItsConstructorReturns) {
    StopSource source;
    source.RequestInterruption();
    bool ran = false;
    StopCallback callback(source, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(StopCallback, DestroyedBeforeTheRequestNeverRuns) {
    StopSource source;
    bool ran = false;
    {
        // The end of this scope removes the function through its saved position, while the source
        // lives on and can still be asked to interrupt.
        StopCallback callback(source, [&] { ran = true; });
    }
    source.RequestInterruption();
    EXPECT_FALSE(ran);
}

TEST(StopCallback, MoveAssignmentLeavesOnlyTheMovedInFunctionRegistered) {
    StopSource source;
    std::string runs;
    StopCallback target(source, [&] { runs += "target"; });
    StopCallback moved(source, [&] { runs += "moved"; });
    // The assignment first unregisters the "target" function, then takes over the state pointer
    // and position of the other. The "moved" function keeps its place in the condition and is not
    // registered again.
    target = std::move(moved);
    { StopCallback emptied = std::move(moved); }  // a moved-from callback releases nothing
    source.RequestInterruption();
    EXPECT_EQ(runs, "moved");
}

TEST(StopSource, ALinkedSourceIsInterruptedByAnyOfItsTokens) {
    // Each pass needs new sources, since a request cannot be withdrawn. Pass 0 goes through the
    // link made by CreateLinkedStopSource, pass 1 through the one added by RegisterLinkedToken.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        StopSource parents[2];
        StopSource linked = StopSource::CreateLinkedStopSource(parents[0].GetToken());
        linked.RegisterLinkedToken(parents[1].GetToken());
        bool ran = false;
        StopCallback callback(linked, [&] { ran = true; });
        EXPECT_FALSE(linked.InterruptionRequested());
        // The whole chain runs inside this call: the parent's callback sets the linked condition,
        // which in turn runs the callback above. The checks below therefore need no waiting.
        parents[which].RequestInterruption();
        EXPECT_TRUE(linked.InterruptionRequested());
        EXPECT_TRUE(ran);
        // Links work in one direction and do not reach sideways: the other parent stays
        // uninterrupted.
        EXPECT_FALSE(parents[1 - which].InterruptionRequested());
    }
}

TEST(StopSource, LinkingToAnInterruptedTokenInterruptsAtOnce) {
    StopSource parent;
    parent.RequestInterruption();
    StopSource linked;
    // Reserving only makes room in the vector of links; the interruption comes from the
    // registration that follows.
    linked.PrepareState(1);
    linked.RegisterLinkedToken(parent.GetToken());
    EXPECT_TRUE(linked.InterruptionRequested());
}

TEST(StopSource, ALinkedSourceGoneBeforeItsParentLeavesNothingToRun) {
    StopSource parent;
    bool parentRan = false;
    StopCallback callback(parent, [&] { parentRan = true; });
    {
        StopSource linked = StopSource::CreateLinkedStopSource(parent.GetToken());
        // Destroyed before `linked`, in reverse order of declaration, so each link is removed from
        // a state that still exists.
        StopSource chained = StopSource::CreateLinkedStopSource(linked.GetToken());
    }
    parent.RequestInterruption();  // would reach the freed states if their links stayed
    EXPECT_TRUE(parentRan);
}

TEST(StopToken, WaitForInterruptionSleepsTheWholeDeltaWithoutARequest) {
    for (const bool withState : {false, true}) {
        SCOPED_TRACE(withState);
        StopSource source;
        // The empty token takes the branch that waits on a local condition, and it must last as
        // long as the wait on a real state.
        const StopToken token = withState ? source.GetToken() : StopToken();
        const DateTime start = DateTime::Now();
        EXPECT_FALSE(Interrupted([&] { token.WaitForInterruption(steps::Milliseconds(20)); }));
        // There is a lower bound only, one millisecond under the requested 20, so a slow machine
        // that oversleeps still passes.
        EXPECT_GE((DateTime::Now() - start).TotalMilliseconds(), 19);
    }
}

TEST(StopToken, WaitForInterruptionEndsWithTheExceptionWhenInterrupted) {
    StopSource source;
    const StopToken token = source.GetToken();
    std::thread requester([&] { source.RequestInterruption(); });
    // If the request comes first, the check before the wait throws; if it comes during the wait,
    // the check after it does.
    EXPECT_TRUE(Interrupted([&] { token.WaitForInterruption(kGenerous); }));
    requester.join();
    // Requested before the call: raised before any waiting.
    EXPECT_TRUE(Interrupted([&] { token.WaitForInterruption(kGenerous); }));
}

TEST(StopToken, WaitForDataReturnsForReadyData) {
    StopSource source;
    const StopToken token = source.GetToken();
    Condition data;
    data.SetReady();
    EXPECT_FALSE(Interrupted([&] { token.WaitForDataOrInterruptionImpl(data); }));
    EXPECT_FALSE(Interrupted([&] { token.WaitForDataOrInterruptionImpl(data, kGenerous); }));

    Condition later;
    std::thread producer([&] { later.SetReady(); });
    // A condition stays ready once set, so this returns even when the producer ran before the wait
    // began.
    EXPECT_FALSE(Interrupted([&] { token.WaitForDataOrInterruptionImpl(later); }));
    producer.join();
    EXPECT_FALSE(Interrupted([&] { StopToken().WaitForDataOrInterruptionImpl(later); }));
}

TEST(StopToken, WaitForDataRaisesTheInterruptionFirst) {
    StopSource source;
    const StopToken token = source.GetToken();
    Condition never;
    std::thread requester([&] { source.RequestInterruption(); });
    EXPECT_TRUE(Interrupted([&] { token.WaitForDataOrInterruptionImpl(never); }));
    requester.join();
    Condition ready;
    ready.SetReady();
    // The data is ready, yet the interruption check made before any waiting throws first.
    EXPECT_TRUE(Interrupted([&] { token.WaitForDataOrInterruptionImpl(ready); }));
    EXPECT_TRUE(Interrupted([&] { token.WaitForDataOrInterruptionImpl(ready, kGenerous); }));
}

TEST(StopToken, TimedWaitForDataReturnsOnTimeOut) {
    StopSource source;
    Condition never;
    EXPECT_FALSE(Interrupted(
        [&] { source.GetToken().WaitForDataOrInterruptionImpl(never, steps::Milliseconds(5)); }));
    // A timed wait ends the same way for ready data and for a time-out, so only the condition
    // itself tells them apart.
    EXPECT_FALSE(never.IsReady());
}

TEST(StopToken, AddStateToWaiterAddsOnlyARealState) {
    Waiter empty;
    StopToken().AddStateToWaiter(empty);
    EXPECT_EQ(empty.Wait(), 0u);  // nothing added: returns at once

    StopSource source;
    Condition data;
    Waiter waiter;
    source.GetToken().AddStateToWaiter(waiter);
    waiter.Add(data);
    source.RequestInterruption();
    // The state was added first, hence position 0. `data` never becomes ready, so this wait
    // without a limit ends only because the state was added.
    EXPECT_EQ(waiter.Wait(), 0u);
}

TEST(StopToken, ThrowIncorrectWaitableList) {
    try {
        StopToken::ThrowIncorrectWaitableList();
    } catch (const IncorrectWaitableListException& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(), L"Итераторы начала и конца списка waitable'ов совпадают");
        return;
    }
    ADD_FAILURE() << "nothing thrown";
}

}  // namespace
}  // namespace ovra
