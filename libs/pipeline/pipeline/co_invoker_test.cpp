/*
 * Follows coroutines from start to stop through three traces: the steps a body records, the order
 * of the invoker's log lines, and the context's running-coroutine stack. Bodies suspend through
 * the handle on top of that stack, which works only while a body runs; control then returns to
 * whoever called Start or resumed the invoker. The fixture shares one invoker between the
 * coroutines of a test, so a later Start also depends on how the earlier one was left.
 */
#include "libs/pipeline/pipeline/co_invoker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;
using testing::MessagesFrom;
using testing::PipelineTestContext;

using Lines = std::vector<std::string>;

// Suspends the running coroutine through the running-coroutine stack, as awaiters do.
void Suspend(InstallerAppContext& context) { (*context.coroutineStack.back().second)(); }

// Lives in a coroutine frame but counts in an int outside it, so the count can still be read once
// the frame is gone.
struct Counter {
    int* destroyed;
    ~Counter() { ++*destroyed; }
};

class CoInvokerTest : public ::testing::Test {
protected:
    PipelineTestContext test;
    CoInvoker<> invoker{test.context, L"Coro "};
    int errors = 0;
    std::vector<std::string> steps;

    // Counts std::exceptions only: a forced unwind is rethrown before the callback is reached, and
    // other types are not caught.
    auto OnError() {
        return [this](std::exception&) { ++errors; };
    }
    Lines Messages(LogCapture& capture) { return MessagesFrom(capture, "Coro : "); }
};

TEST_F(CoInvokerTest, BodyThatEndsDuringStartLeavesTheInvokerIdle) {
    LogCapture capture;
    // The body never suspends, so Start finds the coroutine finished and calls Stop itself; hence
    // the two closing log lines without a Stop here.
    invoker.Start([this] { steps.push_back("ran"); }, OnError());
    EXPECT_EQ(steps, Lines{"ran"});
    EXPECT_FALSE(invoker.HoldsCoroutine());
    EXPECT_TRUE(test.context.coroutineStack.empty());
    EXPECT_EQ(Messages(capture),
              (Lines{"Coro : STARTING COROUTINE...", "Coro : CO_START", "Coro : CO_RETURN",
                     "Coro : STOPPING COROUTINE...", "Coro : COROUTINE HAS STOPPED"}));
}

TEST_F(CoInvokerTest, SuspendedBodyGoesOnWhenResumed) {
    LogCapture capture;
    invoker.Start(
        [this] {
            steps.push_back("before");
            Suspend(test.context);
            steps.push_back("after");
        },
        OnError());
    EXPECT_EQ(steps, Lines{"before"});
    EXPECT_TRUE(invoker.HoldsCoroutine());
    // An entry lasts for one run, not for the coroutine's life: it is popped at the suspension and
    // pushed again on resume.
    EXPECT_TRUE(test.context.coroutineStack.empty());
    EXPECT_EQ(Messages(capture),
              (Lines{"Coro : STARTING COROUTINE...", "Coro : CO_START", "Coro : CO_YIELD"}));

    invoker();
    EXPECT_EQ(steps, (Lines{"before", "after"}));
    EXPECT_FALSE(invoker.HoldsCoroutine());
    EXPECT_EQ(Messages(capture)[3], "Coro : CO_RESUME");
    EXPECT_EQ(Messages(capture).back(), "Coro : COROUTINE HAS STOPPED");
}

TEST_F(CoInvokerTest, StoppingASuspendedBodyUnwindsItsFrames) {
    int destroyed = 0;
    invoker.Start(
        [&] {
            Counter local{&destroyed};
            Suspend(test.context);
            steps.push_back("after");
        },
        OnError());
    // Created after Start, so it holds the lines of the stop alone.
    LogCapture capture;
    invoker.Stop();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(invoker.HoldsCoroutine());
    EXPECT_EQ(Messages(capture), (Lines{"Coro : STOPPING COROUTINE...", "Coro : CO_UNWIND",
                                        "Coro : COROUTINE HAS STOPPED"}));
}

TEST_F(CoInvokerTest, StartStopsTheSuspendedCoroutineFirst) {
    invoker.Start([this] { Suspend(test.context); }, OnError());
    LogCapture capture;
    invoker.Start([this] { steps.push_back("second"); }, OnError());
    const Lines messages = Messages(capture);
    // Guards the iterator range below; the second body's own lines follow these four and are not
    // compared.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(Lines(messages.begin(), messages.begin() + 4),
              (Lines{"Coro : STOPPING COROUTINE...", "Coro : CO_UNWIND",
                     "Coro : COROUTINE HAS STOPPED", "Coro : STARTING COROUTINE..."}));
    EXPECT_EQ(steps, Lines{"second"});
}

TEST_F(CoInvokerTest, IdleInvokerIgnoresStopAndResume) {
    LogCapture capture;
    // Both calls return before they log when no coroutine is held.
    invoker.Stop();
    invoker();
    EXPECT_TRUE(Messages(capture).empty());
    EXPECT_FALSE(invoker.HoldsCoroutine());
}

TEST_F(CoInvokerTest, StdExceptionsReachTheCallbackInsideTheCoroutine) {
    struct Case {
        const char* name;
        bool suspendFirst;
    };
    for (const Case& c : {Case{"during start", false}, Case{"after resume", true}}) {
        errors = 0;
        LogCapture capture;
        invoker.Start(
            [&] {
                if (c.suspendFirst) Suspend(test.context);
                throw std::runtime_error("broken stage");
            },
            OnError());
        // Without a suspension the throw already happened inside Start. Either way the exception
        // ends in the callback within the coroutine, so neither call throws.
        if (c.suspendFirst) invoker();
        EXPECT_EQ(errors, 1) << c.name;
        EXPECT_FALSE(invoker.HoldsCoroutine()) << c.name;
        EXPECT_TRUE(capture.Has("Coro : CO_ERROR EXCEPTION: broken stage")) << c.name;
    }
}

TEST_F(CoInvokerTest, OtherExceptionsLeaveStartAndResume) {
    EXPECT_THROW(invoker.Start([] { throw 42; }, OnError()), int);
    // The exception skips the explicit Pop, so the entry's destructor has to remove it; a leftover
    // entry would be taken for the running coroutine.
    EXPECT_TRUE(test.context.coroutineStack.empty());
    invoker.Start(
        [this] {
            Suspend(test.context);
            throw 7;
        },
        OnError());
    EXPECT_THROW(invoker(), int);
    EXPECT_TRUE(test.context.coroutineStack.empty());
    EXPECT_EQ(errors, 0);
    // The exception from the resume also skipped the invoker's own Stop, so the finished coroutine
    // is still held until this call.
    invoker.Stop();
}

TEST_F(CoInvokerTest, NestedCoroutinesKeepTheirOwnStackEntries) {
    CoInvoker<> inner(test.context, L"Inner ");
    std::vector<std::size_t> depths;
    invoker.Start(
        [&] {
            depths.push_back(test.context.coroutineStack.size());
            inner.Start([&] { depths.push_back(test.context.coroutineStack.size()); }, OnError());
            // The inner run has popped its entry, so a suspend here would again reach the outer
            // coroutine.
            EXPECT_EQ(test.context.coroutineStack.back().first, &invoker);
        },
        OnError());
    EXPECT_EQ(depths, (std::vector<std::size_t>{1, 2}));
}

TEST(CoroutineStackSizeTest, IsAtMost64KiB) {
    // Only bounds are checked, because the exact value depends on the hard limit of the process
    // running the test.
    EXPECT_LE(detail::CoroutineStackSize(), 64u * 1024u);
    EXPECT_GT(detail::CoroutineStackSize(), 0u);
}

}  // namespace
}  // namespace ovra::zenkard
