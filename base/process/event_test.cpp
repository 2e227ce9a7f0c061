/*
 * Checks an event's state after signals, waits and resets, first on single events and their
 * copies, then on lists; waits expected to fail get a limit of 0, so they end soon.
 */
#include "base/process/event.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/process/process_test_support.h"

namespace ovra {
namespace {

TEST(EventTest, ANewEventIsNotSet) {
    Event event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, SignalSetsAndOneResetClearsEvenAfterTwoSignals) {
    Event event;
    event.Signal();
    // This second signal must not need a Reset of its own.
    event.Signal();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.IsSet()) << "waiting must not consume the event";
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

TEST(EventTest, CopiesShareOneEvent) {
    Event event;
    Event copy = event;
    copy.Signal();
    EXPECT_TRUE(event.IsSet());
}

TEST(EventTest, OneSignalReleasesEveryWaiter) {
    Event event;
    std::vector<std::thread> waiters;
    std::atomic<int> released{0};
    for (int i = 0; i < 3; ++i) {
        // Each thread waits on its own copy; whether it starts waiting before or after Signal
        // makes no difference, since the event stays set.
        waiters.emplace_back([&, event] {
            if (event.Wait(-1)) ++released;
        });
    }
    event.Signal();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 3);
}

TEST(EventTest, WaitForAnyReturnsTheFirstSetEvent) {
    Event::List events(2);
    // Only index 1 is set, so the search must pass over the unset event before it.
    events[1].Signal();
    EXPECT_EQ(Event::WaitForAny(events, testing::kLimitMs), events.begin() + 1);
}

TEST(EventTest, WaitForAnyGivesEndWhenNothingIsSet) {
    Event::List events(2);
    EXPECT_EQ(Event::WaitForAny(events, 0), events.end());
}

TEST(EventTest, WaitForAll) {
    EXPECT_TRUE(Event::WaitForAll({}, 0));
    Event::List events(2);
    events[0].Signal();
    // One set event of two is not enough.
    EXPECT_FALSE(Event::WaitForAll(events, 0));
    events[1].Signal();
    EXPECT_TRUE(Event::WaitForAll(events, testing::kLimitMs));
    EXPECT_TRUE(Event::WaitForAll(events, -1));
}

}  // namespace
}  // namespace ovra
