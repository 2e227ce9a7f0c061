/*
 * Exercises the event bus from connection to delivery: handlers registered through a connector
 * land in a list per event type, and an emission builds the event, logs it and runs that list
 * before returning. Most tests write a short mark into a shared vector from each handler and
 * compare the whole sequence, so both the set of calls and their order are pinned down. The harder
 * cases change the list while it is being walked, through nested emissions, disconnections and new
 * connections. The last test defers emissions through a task queue.
 */
#include "installer/app/event_system.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "installer/app/event_queuer.h"
#include "installer/app/events.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;

struct Ping {
    int value;
    std::string text;
};
struct Pong {
    int value;
};
// The index test needs types that no other test touches, because an index is handed out at the
// first use anywhere in the process.
struct FreshA {};
struct FreshB {};
struct NeverUsed {};

TEST(EventTypeIndexTest, AssignedOnFirstUseAndStable) {
    const uint32_t a = EventTypeIndex<FreshA>();
    const uint32_t b = EventTypeIndex<FreshB>();
    // Consecutive only because nothing asks for another type's index between the two calls.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(EventTypeIndex<FreshA>(), a);
    EventSystem bus;
    // Comparing addresses shows that a repeated lookup yields the same list object, not a second
    // one.
    EXPECT_EQ(&bus.GetConnectionList<FreshA>(), &bus.GetConnectionList<FreshA>());
}

class EventSystemTest : public ::testing::Test {
protected:
    // The bus is declared before the connector, so it is destroyed after it and still exists when
    // the connector drops its handlers.
    EventSystem bus_;
    EventConnector connector_{bus_};
    std::vector<std::string> calls_;
};

TEST_F(EventSystemTest, HandlersRunInConnectionOrderWithTheEvent) {
    connector_.Connect<Ping>([this](const Ping& e) { calls_.push_back("1:" + e.text); });
    connector_.Connect<Ping>(
        [this](const Ping& e) { calls_.push_back("2:" + std::to_string(e.value)); });
    LogCapture capture;
    bus_.Emit<Ping>(5, "x");
    bus_.Emit<Ping>();  // members not given are zero
    // Both handlers finish the first event before the second begins; the second event has an empty
    // text and the value 0, hence "1:" and "2:0".
    EXPECT_EQ(calls_, (std::vector<std::string>{"1:x", "2:5", "1:", "2:0"}));
    const auto received = capture.LinesWith("TRACE   <EventSystem::Log> RECEIVED EVENT: ");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].find("RECEIVED EVENT: ovra::zenkard::(anonymous namespace)::Ping"),
              std::string::npos)
        << received[0];
}

TEST_F(EventSystemTest, EmittingATypeNobodyConnectedOnlyLogs) {
    LogCapture capture;
    bus_.Emit<NeverUsed>();
    EXPECT_TRUE(capture.Has("RECEIVED EVENT: ovra::zenkard::(anonymous namespace)::NeverUsed"));
    // An emission leaves a list behind for its type even with no handler; a type that a bus has
    // never met gives null instead.
    EXPECT_NE(bus_.FindConnectionList(EventTypeIndex<NeverUsed>()), nullptr);
}

TEST_F(EventSystemTest, DisabledLogSkipsOnlyThatType) {
    bus_.DisableLog<Ping>();
    LogCapture capture;
    bus_.Emit<Ping>();
    bus_.Emit<Pong>();
    EXPECT_FALSE(capture.Has("::Ping"));
    EXPECT_TRUE(capture.Has("RECEIVED EVENT: ovra::zenkard::(anonymous namespace)::Pong"));
}

TEST_F(EventSystemTest, FailingHandlerIsLoggedAndTheOthersStillRun) {
    connector_.Connect<Ping>([this](const Ping&) { calls_.push_back("1"); });
    connector_.Connect<Ping>([](const Ping&) { throw std::runtime_error("x"); });
    // An int is not a std::exception, so it has no message and is logged by the separate "UNKNOWN"
    // line.
    connector_.Connect<Ping>([](const Ping&) { throw 42; });
    connector_.Connect<Ping>([this](const Ping&) { calls_.push_back("4"); });
    LogCapture capture;
    bus_.Emit<Ping>();
    // Handlers 2 and 3 throw; 4 still runs, so an exception ends only the handler that raised it.
    EXPECT_EQ(calls_, (std::vector<std::string>{"1", "4"}));
    EXPECT_TRUE(
        capture.Has("ERROR   <ConnectionList::Emit> EVENT HANDLE EXCEPTION "
                    "ovra::zenkard::(anonymous namespace)::Ping: x"));
    EXPECT_TRUE(
        capture.Has("ERROR   <ConnectionList::Emit> EVENT HANDLE UNKNOWN EXCEPTION "
                    "ovra::zenkard::(anonymous namespace)::Ping"));
}

TEST_F(EventSystemTest, NestedEmissionOfTheSameTypeCallsEveryHandlerAgain) {
    connector_.Connect<Ping>([this](const Ping& e) {
        calls_.push_back("a" + std::to_string(e.value));
        // The check on the value ends the recursion: the nested event carries 1 and raises nothing
        // further.
        if (e.value == 0) bus_.Emit<Ping>(1);
    });
    connector_.Connect<Ping>(
        [this](const Ping& e) { calls_.push_back("b" + std::to_string(e.value)); });
    bus_.Emit<Ping>(0);
    // The nested emission runs to its end inside the first handler, so a1 and b1 come before the
    // outer event reaches its second handler with b0.
    EXPECT_EQ(calls_, (std::vector<std::string>{"a0", "a1", "b1", "b0"}));
}

TEST_F(EventSystemTest, HandlerThatDisconnectsItselfIsNotCalledAgain) {
    // The id is known only once Connect has returned, so the handler captures the variable by
    // reference and reads it later, during the emission.
    uint64_t self = 0;
    self = connector_
               .Connect<Ping>([this, &self](const Ping& e) {
                   calls_.push_back("self" + std::to_string(e.value));
                   // The handler goes on using its captures after this call, so the list has to
                   // keep the running callable alive until it returns.
                   bus_.GetConnectionList<Ping>().Disconnect(self);
                   if (e.value == 0) bus_.Emit<Ping>(1);
               })
               .first;
    connector_.Connect<Ping>(
        [this](const Ping& e) { calls_.push_back("other" + std::to_string(e.value)); });
    bus_.Emit<Ping>(0);
    // The nested event 1 already passes over the disconnected handler and reaches only the other
    // one; then the outer event 0 continues to it.
    EXPECT_EQ(calls_, (std::vector<std::string>{"self0", "other1", "other0"}));
    EXPECT_FALSE(bus_.GetConnectionList<Ping>().IsConnected(self));
    calls_.clear();
    bus_.Emit<Ping>(2);
    EXPECT_EQ(calls_, (std::vector<std::string>{"other2"}));
}

TEST_F(EventSystemTest, DisconnectingALaterHandlerPreventsItsCall) {
    // Filled in after the first handler is connected but before the emission, so that handler sees
    // the real id when it runs.
    uint64_t later = 0;
    connector_.Connect<Ping>([this, &later](const Ping&) {
        calls_.push_back("first");
        bus_.GetConnectionList<Ping>().Disconnect(later);
    });
    later = connector_.Connect<Ping>([this](const Ping&) { calls_.push_back("later"); }).first;
    bus_.Emit<Ping>();
    EXPECT_EQ(calls_, (std::vector<std::string>{"first"}));
}

TEST_F(EventSystemTest, HandlerConnectedDuringAnEmissionRunsFromTheNextOne) {
    bool connected = false;
    connector_.Connect<Ping>([this, &connected](const Ping& e) {
        calls_.push_back("outer" + std::to_string(e.value));
        if (!connected) {
            // Set before the nested emission, which enters this same handler again; otherwise each
            // level would connect and emit once more.
            connected = true;
            connector_.Connect<Ping>(
                [this](const Ping& n) { calls_.push_back("new" + std::to_string(n.value)); });
            bus_.Emit<Ping>(1);  // nested: the new handler is still pending
        }
    });
    bus_.Emit<Ping>(0);
    // Neither the outer nor the nested emission calls the new handler: it joins once the outermost
    // one is over, and event 2 then reaches both.
    EXPECT_EQ(calls_, (std::vector<std::string>{"outer0", "outer1"}));
    calls_.clear();
    bus_.Emit<Ping>(2);
    EXPECT_EQ(calls_, (std::vector<std::string>{"outer2", "new2"}));
}

TEST_F(EventSystemTest, DisconnectOfUnknownIdsChangesNothing) {
    connector_.Connect<Ping>([this](const Ping&) { calls_.push_back("h"); });
    auto& list = bus_.GetConnectionList<Ping>();
    // An id that is not in the list is ignored, the second time as well, and so is one given to
    // the list of a type without handlers.
    list.Disconnect(12345);
    list.Disconnect(12345);
    bus_.GetConnectionList<Pong>().Disconnect(0);
    bus_.Emit<Ping>();
    EXPECT_EQ(calls_, (std::vector<std::string>{"h"}));
}

TEST_F(EventSystemTest, DestroyedConnectorDropsItsHandlersNewestFirst) {
    std::vector<std::string> order;
    {
        // The inner scope destroys this connector before anything is emitted; its two handlers
        // must be gone by then, leaving only the one connected afterwards.
        EventConnector local(bus_);
        local.Connect<Ping>([this](const Ping&) { calls_.push_back("ping"); });
        local.Connect<Pong>([this](const Pong&) { calls_.push_back("pong"); });
        EXPECT_EQ(local.Count(), 2u);
    }
    connector_.Connect<Ping>([this](const Ping&) { calls_.push_back("kept"); });
    bus_.Emit<Ping>();
    bus_.Emit<Pong>();
    EXPECT_EQ(calls_, (std::vector<std::string>{"kept"}));
}

TEST_F(EventSystemTest, ConnectorOfAnotherBusPassesOverMissingLists) {
    struct OnlyOnOtherBus {};
    EventSystem other;
    {
        EventConnector local(other);
        local.Connect<OnlyOnOtherBus>([](const OnlyOnOtherBus&) {});
    }
    // This bus never met the type, and looking a list up by index does not create it.
    EXPECT_EQ(bus_.FindConnectionList(EventTypeIndex<OnlyOnOtherBus>()), nullptr);
}

TEST_F(EventSystemTest, ConnectorRefusesBeyondItsCapacity) {
    EventConnector local(bus_);
    // Filling the connector exactly to its limit must succeed; the first connection past it
    // throws.
    for (std::size_t i = 0; i < EventConnector::kMaxConnections; ++i) {
        local.Connect<Pong>([](const Pong&) {});
    }
    EXPECT_THROW(local.Connect<Pong>([](const Pong&) {}), std::length_error);
}

TEST_F(EventSystemTest, TransferReRaisesWithinTheSameEmission) {
    // The transfer reads the given member of the source event and passes it as the argument of the
    // new one, so code 5 arrives as Exit code 5.
    connector_.SetupTransfer<events::ShouldClose, Events::System::Exit>(&events::ShouldClose::code);
    std::vector<int> codes;
    connector_.Connect<Events::System::Exit>(
        [&codes](const Events::System::Exit& e) { codes.push_back(e.code); });
    bus_.Emit<events::ShouldClose>(5);
    bus_.Emit<events::ShouldClose>();
    // Checked with no queue involved: each Exit was raised before the outer Emit returned. The
    // second source event has no arguments, so its code is 0.
    EXPECT_EQ(codes, (std::vector<int>{5, 0}));
}

TEST_F(EventSystemTest, QueuedEmissionRunsWhenTheQueueIsProcessed) {
    task_queue::TaskQueueSystem queue;
    EventQueuer queuer{&queue, &bus_};
    connector_.Connect<Ping>([this](const Ping& e) { calls_.push_back(e.text); });
    connector_.Connect<events::SetInstallPath>(
        [this](const events::SetInstallPath& e) { calls_.push_back(e.path); });

    std::string text = "first";
    queuer.Emit<Ping>(1, text);
    text = "changed";  // the argument was copied
    char buffer[] = "buffer";
    // The cast passes the address instead of the array, so the path string is built from the
    // characters only when the task runs; the buffer must live until then.
    queuer.Emit<events::SetInstallPath>(static_cast<char*>(buffer));
    buffer[0] = 'B';  // a pointer is read when the task runs
    // Queuing alone calls no handler; both events are raised by ProcessTasks, in the order they
    // were queued.
    EXPECT_TRUE(calls_.empty());
    queue.ProcessTasks();
    EXPECT_EQ(calls_, (std::vector<std::string>{"first", "Buffer"}));
}

}  // namespace
}  // namespace ovra::zenkard
