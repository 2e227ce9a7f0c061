/*
 * Checks when a guard's action runs: at scope end, during unwinding, on Commit, and after Release
 * or a move. The tests hand the guards lambdas that increment a local counter and then compare the
 * counter with the expected number of runs. Each counter is declared outside the guard's scope,
 * since the action may run as late as the guard's destructor. The rollback tests also create
 * guards while another exception is already unwinding, because the policy compares counts of
 * exceptions in flight.
 */
#include "base/text/scope_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <type_traits>

namespace ovra {
namespace {

static_assert(RAIIAction<ExecuteAlwaysPolicy>::NOEXCEPT_CTOR);
static_assert(!RAIIAction<ExecuteOnExceptionPolicy>::NOEXCEPT_CTOR);
// This trait also covers the destructor, so it holds only while both construction from an rvalue
// function and destruction are noexcept.
static_assert(
    std::is_nothrow_constructible_v<RAIIAction<ExecuteAlwaysPolicy>, std::function<void()>&&>);
// Moving is noexcept for either policy, even though the rollback's constructor from a function is
// not.
static_assert(std::is_nothrow_move_constructible_v<RAIIAction<ExecuteOnExceptionPolicy>>);
// Two guards holding the same action would run it twice, so a guard can only be moved.
static_assert(!std::is_copy_constructible_v<RAIIAction<ExecuteAlwaysPolicy>>);

enum class Exit { Normal, Exception };

// Leaves a scope holding the guard made by `make` normally or by an exception; returns how
// often the guard's action ran.
template <class Make>
int RunsOnExit(Make make, Exit exit) {
    // Lives outside the try block because the guard is destroyed at the block's end or during
    // unwinding, before the handler is entered; by the return the count is final.
    int runs = 0;
    try {
        auto guard = make([&] { ++runs; });
        if (exit == Exit::Exception) throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    return runs;
}

TEST(ScopeGuardTest, PoliciesOnNormalExitAndOnException) {
    // The named parameter is an lvalue and selects the const reference overload; the variant with
    // std::move selects the rvalue one. Both must behave alike.
    const auto scope_exit = [](std::function<void()> fn) { return CreateScopeExitAction(fn); };
    const auto scope_exit_rvalue = [](std::function<void()> fn) {
        return CreateScopeExitAction(std::move(fn));
    };
    const auto rollback = [](std::function<void()> fn) { return CreateRollback(fn); };
    const auto rollback_rvalue = [](std::function<void()> fn) {
        return CreateRollback(std::move(fn));
    };
    EXPECT_EQ(RunsOnExit(scope_exit, Exit::Normal), 1);
    EXPECT_EQ(RunsOnExit(scope_exit, Exit::Exception), 1);
    EXPECT_EQ(RunsOnExit(scope_exit_rvalue, Exit::Normal), 1);
    EXPECT_EQ(RunsOnExit(scope_exit_rvalue, Exit::Exception), 1);
    EXPECT_EQ(RunsOnExit(rollback, Exit::Normal), 0);
    // The guard records 0 exceptions in flight and its destructor sees 1, so the action runs; on a
    // normal exit both counts are 0 and it does not.
    EXPECT_EQ(RunsOnExit(rollback, Exit::Exception), 1);
    EXPECT_EQ(RunsOnExit(rollback_rvalue, Exit::Normal), 0);
    EXPECT_EQ(RunsOnExit(rollback_rvalue, Exit::Exception), 1);
}

TEST(ScopeGuardTest, ReleaseAndCommit) {
    for (const Exit exit : {Exit::Normal, Exit::Exception}) {
        // Returning the guard hands it on to RunsOnExit still disarmed, so neither way of leaving
        // the scope runs the action.
        const auto released = [](std::function<void()> fn) {
            auto g = CreateScopeExitAction(fn);
            g.Release();
            EXPECT_FALSE(g.IsArmed());
            return g;
        };
        EXPECT_EQ(RunsOnExit(released, exit), 0);

        int runs = 0;
        try {
            auto g = CreateScopeExitAction([&] { ++runs; });
            g.Commit();
            EXPECT_EQ(runs, 1);
            g.Commit();  // disarmed: nothing
            EXPECT_EQ(runs, 1);
            if (exit == Exit::Exception) throw std::runtime_error("leave");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(runs, 1);

        runs = 0;
        try {
            auto r = CreateRollback([&] { ++runs; });
            // No exception is in flight here, so the policy alone would not run the action. Commit
            // also disarms the guard, which keeps the throw below from running it a second time.
            r.Commit();  // runs now, whatever the policy
            if (exit == Exit::Exception) throw std::runtime_error("leave");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(runs, 1);
    }
    // A default-constructed guard holds no action, so Commit, Release and the destructor all have
    // nothing to do.
    RAIIAction<ExecuteAlwaysPolicy> disarmed;
    EXPECT_FALSE(disarmed.IsArmed());
    disarmed.Commit();
    disarmed.Release();
}

TEST(ScopeGuardTest, ConstReferenceConstructorCopiesTheAction) {
    int runs = 0;
    std::function<void()> fn = [&] { ++runs; };
    {
        RAIIAction<ExecuteAlwaysPolicy> g(fn);
        // Clearing the caller's function must not affect the guard, which holds its own copy and
        // still runs it at the end of the block.
        fn = nullptr;
    }
    EXPECT_EQ(runs, 1);
}

// Runs `body` inside the destructor of an object destroyed while an exception unwinds.
struct DuringUnwinding {
    // Called from a destructor, which is noexcept by default: an exception leaving the body would
    // end the process, so a body that throws has to catch its own exception.
    std::function<void()> body;
    ~DuringUnwinding() { body(); }
};

void UnwindWith(std::function<void()> body) {
    try {
        // Constructed before the throw, so its destructor runs the body while the outer exception
        // is still in flight.
        DuringUnwinding d{std::move(body)};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
}

TEST(ScopeGuardTest, RollbackMadeDuringUnwindingRunsOnlyForAFurtherException) {
    int runs = 0;
    // Starts at a value std::uncaught_exceptions() does not return, so the check below also proves
    // that the body ran.
    int in_flight = -1;
    UnwindWith([&] {
        in_flight = std::uncaught_exceptions();
        // Records 1 and is destroyed with the count still at 1, so the outer exception alone does
        // not trigger it.
        auto r = CreateRollback([&] { ++runs; });
    });
    EXPECT_EQ(in_flight, 1);
    EXPECT_EQ(runs, 0);

    UnwindWith([&] {
        try {
            // Records 1, but the inner throw raises the count to 2 while this guard is destroyed,
            // so its action runs.
            auto r = CreateRollback([&] { ++runs; });
            throw std::logic_error("inner");
        } catch (const std::logic_error&) {
        }
    });
    EXPECT_EQ(runs, 1);

    // A scope-exit guard made there runs regardless.
    UnwindWith([&] { auto g = CreateScopeExitAction([&] { ++runs; }); });
    EXPECT_EQ(runs, 2);
}

TEST(ScopeGuardTest, MovedRollbackRecordsItsOwnCount) {
    int runs = 0;
    // Records a count of 0. Had the move carried that count along, the moved guard would compare
    // it with 1 and run the action.
    auto outer = CreateRollback([&] { ++runs; });
    UnwindWith([&] {
        // Made during unwinding from a rollback made outside: the moved guard counts from
        // the exception now in flight, so leaving normally does not run it.
        auto moved(std::move(outer));
        EXPECT_FALSE(outer.IsArmed());
        EXPECT_TRUE(moved.IsArmed());
    });
    EXPECT_EQ(runs, 0);
}

TEST(ScopeGuardTest, MovedFromGuardRunsNothing) {
    int runs = 0;
    {
        auto g = CreateScopeExitAction([&] { ++runs; });
        {
            // The inner guard now owns the action and runs it at the end of its block; the emptied
            // outer one adds nothing later.
            auto h(std::move(g));
            EXPECT_FALSE(g.IsArmed());
        }
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(runs, 1);
}

TEST(ScopeGuardTest, MoveAssignmentExchangesActions) {
    int old_runs = 0;
    int new_runs = 0;
    {
        auto g = CreateScopeExitAction([&] { ++old_runs; });
        g = CreateScopeExitAction([&] { ++new_runs; });
        // The temporary received the old action and ran it when it ended.
        EXPECT_EQ(old_runs, 1);
        EXPECT_EQ(new_runs, 0);
    }
    EXPECT_EQ(new_runs, 1);

    old_runs = new_runs = 0;
    try {
        auto r = CreateRollback([&] { ++old_runs; });
        // After the exchange the temporary holds the old action, but it is destroyed with no
        // exception in flight, so its rollback policy skips it.
        r = CreateRollback([&] { ++new_runs; });  // the old action is dropped
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(old_runs, 0);
    EXPECT_EQ(new_runs, 1);

    // Between two named guards each keeps the other's action.
    int a_runs = 0;
    int b_runs = 0;
    {
        auto a = CreateScopeExitAction([&] { ++a_runs; });
        RAIIAction<ExecuteAlwaysPolicy> empty;
        // Exchanging with an unarmed guard leaves the source unarmed, so the action runs once,
        // from its new owner.
        empty = std::move(a);
        EXPECT_TRUE(empty.IsArmed());
        EXPECT_FALSE(a.IsArmed());
        auto b = CreateScopeExitAction([&] { ++b_runs; });
        auto& self = b;
        b = std::move(self);  // assigned to itself: unchanged
        EXPECT_TRUE(b.IsArmed());
    }
    EXPECT_EQ(a_runs, 1);
    EXPECT_EQ(b_runs, 1);
}

}  // namespace
}  // namespace ovra
