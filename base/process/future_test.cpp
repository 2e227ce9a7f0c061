/*
 * Exercises futures and promises through their public interface: passing values and exceptions
 * between threads, the code and text of each misuse error, broken promises, moves, timed waits,
 * ready callbacks and the race for the single future. Tests with threads join them before reading
 * what they wrote, so the plain variables they share need no lock. Where timing matters, a
 * condition or a callback fixes the order instead of a sleep.
 */
#include "base/process/future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"

namespace ovra {
namespace {

using ovra::testing::kGenerous;

// Runs `f` and returns the FutureError it raises; fails the test when it raises none.
template <class F>
FutureError CatchFutureError(F&& f) {
    try {
        f();
    } catch (const FutureError& e) {
        return e;
    }
    ADD_FAILURE() << "no FutureError";
    // A code outside the 0 to 3 that futures raise, so a caller's comparison fails as well.
    return FutureError(-100, L"");
}

TEST(Future, ValueCrossesThreadsToEveryCopy) {
    Promise<std::string> promise;
    Future<std::string> future = promise.GetFuture();
    std::vector<std::string> seen(3);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // Each reader gets its own copy, because one future object belongs to one thread at a
        // time. GetRef leaves the value in the state; Get would move it away from the other
        // readers. Each thread writes a different element of `seen`.
        readers.emplace_back([copy = future, &seen, i]() mutable { seen[i] = copy.GetRef(); });
    }
    // The promise now lives in the thread's function object. When that is destroyed the state is
    // already ready, so the destructor stores no broken-promise error.
    std::thread producer([p = std::move(promise)]() mutable { p.SetValue("answer"); });
    producer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(seen, (std::vector<std::string>(3, "answer")));
    // Comes last because Get moves the string out of the shared state.
    EXPECT_EQ(future.Get(), "answer");
}

TEST(Future, ExceptionReachesEveryReaderUnchanged) {
    Promise<int> promise;
    Future<int> first = promise.GetFuture();
    Future<int> second = first;
    std::thread producer(
        [&] { promise.SetException(std::make_exception_ptr(std::runtime_error("disk on fire"))); });
    // Get drops only the reference of the future it is called on, and rethrowing leaves the
    // exception in the state, so the second future finds the same one.
    for (Future<int>* future : {&first, &second}) {
        try {
            future->Get();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk on fire");
        }
    }
    producer.join();
}

TEST(FutureError, MisuseCodesAndMessages) {
    struct Case {
        const char* name;
        std::function<void()> misuse;
        int code;
        std::wstring message;
    };
    const std::vector<Case> cases = {
        {"future taken twice",
         [] {
             Promise<int> p;
             // The returned future is discarded at once, but the promise stays marked as
             // retrieved, so the next call fails with code 3.
             p.GetFuture();
             p.GetFuture();
         },
         3, L"Попытка повторного получения объекта Future"},
        {"value set twice",
         [] {
             Promise<int> p;
             p.SetValue(1);
             p.SetValue(2);
         },
         1, L"Попытка повторной установки значения для объекта Future"},
        {"exception after value",
         [] {
             Promise<int> p;
             p.SetValue(1);
             p.SetException(std::make_exception_ptr(std::runtime_error("late")));
         },
         1, L"Попытка повторной установки значения для объекта Future"},
        {"default future", [] { Future<int>().Wait(); }, 0,
         L"Попытка использования невалидного объекта Future"},
        {"future read out",
         [] {
             Promise<int> p;
             Future<int> f = p.GetFuture();
             p.SetValue(1);
             // Get gives up the future's state, so the Wait after it fails the validity check with
             // code 0 instead of blocking.
             f.Get();
             f.Wait();
         },
         0, L"Попытка использования невалидного объекта Future"},
        {"moved-from promise",
         [] {
             Promise<int> p;
             // Moving leaves `p` without a state, and SetValue checks for that before it touches
             // the state.
             Promise<int> q = std::move(p);
             p.SetValue(1);
         },
         0, L"Попытка использования невалидного объекта Promise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FutureError e = CatchFutureError(c.misuse);
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.ErrorMessage(), c.message);
    }
}

TEST(FutureError, IsAnExceptionOfItsOwnClass) {
    const auto signature = FutureError::StaticClassSignature();
    // The signature ends with the class itself and is one entry longer than that of its base,
    // which shows that FutureError registers as a separate class directly below Exception.
    EXPECT_EQ(signature.back(), TypeIndex(typeid(FutureError)));
    EXPECT_EQ(signature.size(), Exception::StaticClassSignature().size() + 1);
}

TEST(Future, SecondResultChangesNothing) {
    Promise<int> promise;
    Future<int> future = promise.GetFuture();
    promise.SetValue(5);
    // The readiness check throws before the exception is stored. Were it stored first, Get below
    // would rethrow it instead of returning 5, since WaitForValue looks at the exception before
    // any value is read.
    EXPECT_THROW(promise.SetException(std::make_exception_ptr(std::runtime_error("x"))),
                 FutureError);
    EXPECT_EQ(future.Get(), 5);
}

TEST(Future, PromiseDestroyedWhileAReaderWaitsGivesItBrokenPromise) {
    auto promise = std::make_unique<Promise<int>>();
    Future<int> future = promise->GetFuture();
    // The reader announces it is about to block; only then is the promise dropped.
    Condition readerBlocks;
    // Set before the reader thread starts, so that its wait is sure to find the callback.
    promise->SetWaitCallback([&] { readerBlocks.SetReady(); });
    int code = -100;
    std::wstring message;
    std::thread reader([&] {
        try {
            future.Get();
        } catch (const FutureError& e) {
            code = e.ErrorCode();
            message = e.ErrorMessage();
        }
    });
    ASSERT_TRUE(readerBlocks.WaitFor(kGenerous));
    // Runs the promise's destructor, which stores code 2 and wakes the reader. `code` and
    // `message` are written on the reader's thread and may be read only after the join.
    promise.reset();
    reader.join();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(message, L"Не установлен результат для объекта Promise");
}

TEST(Future, PromiseDestroyedAfterItsValueLeavesTheValue) {
    Future<int> future;
    {
        Promise<int> promise;
        future = promise.GetFuture();
        // The promise dies at the end of this block with a ready state, so its destructor returns
        // early; the future alone then keeps the state and the 11 in it.
        promise.SetValue(11);
    }
    EXPECT_EQ(future.Get(), 11);
}

TEST(Future, MoveAssigningOverAPendingPromiseBreaksTheOverwrittenOne) {
    Promise<int> target;
    Future<int> overwritten = target.GetFuture();
    Promise<int> source;
    Future<int> kept = source.GetFuture();
    // The old state of `target` is released inside the assignment and gets code 2 there, so the
    // Get below does not block.
    target = std::move(source);
    EXPECT_EQ(CatchFutureError([&] { overwritten.Get(); }).ErrorCode(), 2);
    // The state that came from `source` must still be pending: the move hands it over without
    // breaking it.
    EXPECT_FALSE(kept.WaitFor(DateTimeDelta()));
    target.SetValue(3);
    EXPECT_EQ(kept.Get(), 3);
}

TEST(Future, GetMovesTheValueOutAndACopyStillReadsTheState) {
    Promise<std::unique_ptr<int>> promise;
    Future<std::unique_ptr<int>> future = promise.GetFuture();
    Future<std::unique_ptr<int>> copy = future;
    promise.SetValue(std::make_unique<int>(9));
    std::unique_ptr<int> value = future.Get();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 9);
    EXPECT_FALSE(future.IsValid());
    EXPECT_TRUE(copy.IsValid());
    // The state still holds a unique_ptr, but a null one, because Get moved from it without
    // clearing the stored optional.
    EXPECT_EQ(copy.GetRef(), nullptr);  // moved out
}

TEST(Future, TimedWaitsReportReadiness) {
    Promise<int> promise;
    Future<int> future = promise.GetFuture();
    EXPECT_FALSE(future.WaitFor(DateTimeDelta(steps::Milliseconds(2))));
    // A deadline already one second in the past: the wait ends at once and reports that nothing is
    // ready.
    EXPECT_FALSE(future.WaitUntil(DateTime::Now() - DateTimeDelta(steps::Seconds(1))));
    std::thread producer([&] { promise.SetValue(1); });
    EXPECT_TRUE(future.WaitFor(kGenerous));
    producer.join();
    // The deadline has passed by the time it is checked, yet the answer is true because the state
    // is ready.
    EXPECT_TRUE(future.WaitUntil(DateTime::Now()));
}

TEST(Promise, IsAbandonedOnceTheOnlyFutureIsGone) {
    Promise<int> promise;
    // The promise is the sole owner here, but its future was never taken, so a reader may still
    // come.
    EXPECT_FALSE(promise.IsAbandoned());
    {
        Future<int> future = promise.GetFuture();
        EXPECT_FALSE(promise.IsAbandoned());
    }
    EXPECT_TRUE(promise.IsAbandoned());
}

TEST(Future, ReadyCallbacksRunOnTheSettingThreadOrAtOnceWhenAddedLater) {
    Promise<int> promise;
    Future<int> future = promise.GetFuture();
    std::thread::id early, late;
    future.GetWaitable().AddOnReadyCallback([&] { early = std::this_thread::get_id(); });
    std::thread producer([&] { promise.SetValue(1); });
    // Taken before the join, since a joined std::thread no longer reports the id of the thread it
    // ran.
    const std::thread::id producerId = producer.get_id();
    producer.join();
    EXPECT_EQ(early, producerId);
    // The state is ready by now, so the callback runs inside this call, on the test's own thread.
    future.GetWaitable().AddOnReadyCallback([&] { late = std::this_thread::get_id(); });
    EXPECT_EQ(late, std::this_thread::get_id());
}

TEST(Future, WaiterTakesTheFirstOfSeveralFutures) {
    Promise<int> slow, fast;
    Future<int> slowFuture = slow.GetFuture(), fastFuture = fast.GetFuture();
    Waiter waiter;
    waiter.Add(slowFuture.GetWaitable());
    waiter.Add(fastFuture.GetWaitable());
    std::thread producer([&] { fast.SetValue(2); });
    // The result is the position in the order of the Add calls: `fastFuture` was added second,
    // hence 1. `slow` has no result at this point, so 0 cannot come back.
    EXPECT_EQ(waiter.Wait(), 1u);
    producer.join();
}

TEST(Promise, RetrievedFlagLetsExactlyOneRacingThreadTakeTheFuture) {
    Promise<int> promise;
    std::atomic<int> taken{0}, refused{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 4; ++i) {
        racers.emplace_back([&] {
            try {
                // The temporary future dies immediately, yet the flag stays set. One of the four
                // threads sees it clear and the other three get code 3, which gives the counts 1
                // and 3 below.
                promise.GetFuture();
                ++taken;
            } catch (const FutureError& e) {
                if (e.ErrorCode() == 3) ++refused;
            }
        });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(refused, 3);
}

}  // namespace
}  // namespace ovra
