/*
 * Drives the awaiters with a real coroutine and events emitted on the same thread. A body that
 * waits hands control back to the test, and an accepted event then runs the rest of the body
 * inside the Emit call, so results can be checked on the next line without running a task queue.
 * The fixture's single invoker holds the coroutine and counts in `errors` the std::exceptions that
 * leave a body.
 */
#include "libs/pipeline/pipeline/co_awaiter.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;
using testing::PipelineTestContext;

struct Alpha {
    int value;
};
struct Beta {
    int value;
};

bool Any(const Alpha&) { return true; }
bool AnyBeta(const Beta&) { return true; }

class CoAwaiterTest : public ::testing::Test {
protected:
    // Declared before the invoker and so destroyed after it: the invoker's destructor may still
    // have to unwind a body that uses this context.
    PipelineTestContext test;
    CoInvoker<> invoker{test.context, L"Await "};
    int errors = 0;

    template <class F>
    void Run(F&& body) {
        invoker.Start(std::forward<F>(body), [this](std::exception&) { ++errors; });
    }
    EventSystem& Bus() { return test.shell.eventSystem; }
};

TEST_F(CoAwaiterTest, FirstAcceptedEventWinsAndLaterOnesAreIgnored) {
    struct Case {
        const char* name;
        bool alphaFirst;
        std::size_t index;
        int value;
    };
    for (const Case& c : {Case{"alpha first", true, 0, 1}, Case{"beta first", false, 1, 2}}) {
        std::vector<std::pair<std::size_t, int>> seen;
        Run([&] {
            MultiEventCoAwaiter<Alpha, Beta> awaiter(test.context, &Any, &AnyBeta);
            auto received = awaiter.Await();
            seen.emplace_back(received.index(), received.index() == 0
                                                    ? std::get<0>(received).value
                                                    : std::get<1>(received).value);
        });
        EXPECT_TRUE(invoker.HoldsCoroutine()) << c.name;
        if (c.alphaFirst) {
            // The accepting handler disconnects both event types and resumes the body to its end,
            // so the second Emit adds nothing: `seen` is {(0, 1)} here and {(1, 2)} with Beta
            // first.
            Bus().Emit<Alpha>(1);
            Bus().Emit<Beta>(2);
        } else {
            Bus().Emit<Beta>(2);
            Bus().Emit<Alpha>(1);
        }
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].first, c.index) << c.name;
        EXPECT_EQ(seen[0].second, c.value) << c.name;
        EXPECT_FALSE(invoker.HoldsCoroutine()) << c.name;
    }
    EXPECT_EQ(errors, 0);
}

TEST_F(CoAwaiterTest, RefusedEventsKeepTheStageWaiting) {
    std::vector<int> seen;
    Run([&] {
        MultiEventCoAwaiter<Alpha> awaiter(
            test.context,
            std::function<bool(const Alpha&)>([](const Alpha& a) { return a.value > 2; }));
        seen.push_back(std::get<0>(awaiter.Await()).value);
    });
    // 1 and 2 fail the `> 2` predicate and leave the connection in place; 3 passes and resumes the
    // body.
    Bus().Emit<Alpha>(1);
    Bus().Emit<Alpha>(2);
    EXPECT_TRUE(seen.empty());
    Bus().Emit<Alpha>(3);
    EXPECT_EQ(seen, std::vector<int>{3});
}

TEST_F(CoAwaiterTest, EventBeforeAwaitIsKeptAndAwaitDoesNotSuspend) {
    std::vector<int> seen;
    LogCapture capture;
    Run([&] {
        EventCoAwaiter<Alpha> awaiter(test.context);
        // No resumer is set yet, so the handler only stores the event and drops the connector;
        // Await finds no connector and skips the yield.
        Bus().Emit<Alpha>(9);
        seen.push_back(awaiter.Await().value);
    });
    EXPECT_EQ(seen, std::vector<int>{9});
    EXPECT_FALSE(capture.Has("Await : CO_YIELD"));
    EXPECT_EQ(capture.LinesWith("AWAITING ON ").size(), 1u);
}

TEST_F(CoAwaiterTest, DestroyedStageDisconnectsItsAwaiter) {
    Run([&] {
        EventCoAwaiter<Alpha> awaiter(test.context);
        awaiter.Await();
        ADD_FAILURE() << "a stopped stage never goes on";
    });
    // Unwinding destroys the awaiter and its connection, whose handler holds a plain pointer into
    // the coroutine's stack.
    invoker.Stop();
    Bus().Emit<Alpha>(1);  // nobody listens any more
    EXPECT_FALSE(invoker.HoldsCoroutine());
}

}  // namespace
}  // namespace ovra::zenkard
