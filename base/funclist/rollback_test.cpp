/*
 * Tests when undo actions run, in which order, and that each runs at most once. The actions append
 * numbers to a shared log, and RunVector lets a vector go out of scope with or without an
 * exception and returns that log for comparison. Further tests cover a vector made while another
 * exception is in flight, a single entry, and the library's retry logic, which must call its
 * method exactly once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/funclist/exec_logic.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/rollback_vector.h"
#include "base/http/context.h"

namespace ovra {
namespace {

// Undo actions are plain function pointers: each records its number in this log.
std::vector<int> ran;
// An action is a plain function pointer and cannot capture a number, so the number is a template
// argument and each N has its own function.
template <int N>
void UndoStep() {
    ran.push_back(N);
}
// Logs -1 before throwing, so the log shows that the action was started.
void Throwing() {
    ran.push_back(-1);
    throw std::runtime_error("undo failed");
}

std::shared_ptr<const std::wstring> Name(const wchar_t* text) {
    return std::make_shared<const std::wstring>(text);
}

// Adds `actions` to a vector that ends either normally or by an exception.
std::vector<int> RunVector(const std::function<void(RollbackVector&)>& actions, bool fail) {
    ran.clear();
    try {
        // Declared inside the try block so that its destructor runs during unwinding, before the
        // handler is entered; outside it, the vector would see a normal end.
        RollbackVector rollbacks;
        actions(rollbacks);
        if (fail) throw std::runtime_error("call failed");
    } catch (const std::runtime_error&) {
    }
    // Read after the vector is gone, since the actions run in its destructor.
    return ran;
}

TEST(RollbackVector, RunsPendingActionsOnlyWhenTheCallFails) {
    struct Case {
        const char* what;
        std::function<void(RollbackVector&)> actions;
        bool fail;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"three, failed",
         [](RollbackVector& v) {
             v.Add(Name(L"a"), &UndoStep<1>);
             v.Add(Name(L"b"), &UndoStep<2>);
             v.Add(Name(L"c"), &UndoStep<3>);
         },
         true,
         {1, 2, 3}},
        {"three, succeeded",
         [](RollbackVector& v) {
             v.Add(Name(L"a"), &UndoStep<1>);
             v.Add(Name(L"b"), &UndoStep<2>);
             v.Add(Name(L"c"), &UndoStep<3>);
         },
         false,
         {}},
        {"seven: inline places first, then the overflow",
         [](RollbackVector& v) {
             v.Add(Name(L"1"), &UndoStep<1>);
             v.Add(Name(L"2"), &UndoStep<2>);
             v.Add(Name(L"3"), &UndoStep<3>);
             v.Add(Name(L"4"), &UndoStep<4>);
             v.Add(Name(L"5"), &UndoStep<5>);
             // The five inline places are full by now, so 6 and 7 go to the overflow, which runs
             // after the inline entries.
             v.Add(Name(L"6"), &UndoStep<6>);
             v.Add(Name(L"7"), &UndoStep<7>);
         },
         true,
         {1, 2, 3, 4, 5, 6, 7}},
        {"same name: only the first is deactivated",
         [](RollbackVector& v) {
             v.Add(Name(L"x"), &UndoStep<1>);
             v.Add(Name(L"x"), &UndoStep<2>);
             // Clears the entry of step 1 only; the second "x" stays active, so the log is {2}.
             v.Deactivate(L"x");
         },
         true,
         {2}},
        {"a freed inline place is reused",
         [](RollbackVector& v) {
             v.Add(Name(L"1"), &UndoStep<1>);
             v.Add(Name(L"2"), &UndoStep<2>);
             v.Add(Name(L"3"), &UndoStep<3>);
             v.Add(Name(L"4"), &UndoStep<4>);
             v.Add(Name(L"5"), &UndoStep<5>);
             v.Deactivate(L"2");
             // Takes the place that "2" gave up, so 9 runs between 1 and 3 although it was added
             // last.
             v.Add(Name(L"9"), &UndoStep<9>);
         },
         true,
         {1, 9, 3, 4, 5}},
        {"deactivation reaches the overflow entries",
         [](RollbackVector& v) {
             // Fills the inline places, so that "out" and "out2" land in the overflow.
             for (int i = 0; i < 5; ++i) v.Add(Name(L"in"), &UndoStep<1>);
             v.Add(Name(L"out"), &UndoStep<6>);
             v.Add(Name(L"out2"), &UndoStep<7>);
             v.Deactivate(L"out");
         },
         true,
         {1, 1, 1, 1, 1, 7}},
        {"an unknown name changes nothing",
         [](RollbackVector& v) {
             v.Add(Name(L"a"), &UndoStep<1>);
             // Names are compared by case: "A" does not match "a", and step 1 still runs.
             v.Deactivate(L"A");
         },
         true,
         {1}},
        {"a throwing action does not stop the next",
         [](RollbackVector& v) {
             v.Add(Name(L"a"), &Throwing);
             v.Add(Name(L"b"), &UndoStep<2>);
         },
         true,
         {-1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunVector(c.actions, c.fail), c.expected) << c.what;
}

TEST(RollbackVector, CountsOnlyExceptionsRaisedAfterItWasMade) {
    // Made inside a destructor that runs during unwinding: the exception already in flight
    // does not count as a failure of its own call.
    struct DuringUnwinding {
        bool fail;
        ~DuringUnwinding() {
            try {
                // Made while "outer" is in flight, so its starting count is 1. If "inner" is
                // thrown, the count is 2 at destruction and the action runs; otherwise it is still
                // 1 and nothing runs.
                RollbackVector rollbacks;
                rollbacks.Add(Name(L"a"), &UndoStep<1>);
                if (fail) throw std::logic_error("inner");
            } catch (const std::logic_error&) {
            }
        }
    };
    for (bool fail : {false, true}) {
        ran.clear();
        try {
            // Destroyed by the throw on the next line, which puts the vector's whole life inside
            // the unwinding.
            DuringUnwinding guard{fail};
            throw std::runtime_error("outer");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(ran, fail ? std::vector<int>{1} : std::vector<int>{}) << fail;
    }
}

TEST(NamedRollback, RunsAtMostOnce) {
    ran.clear();
    NamedRollback entry(Name(L"n"), &UndoStep<4>);
    EXPECT_TRUE(entry.IsSet());
    EXPECT_EQ(entry.Name(), L"n");
    entry();
    // The first call cleared the action, so this one does nothing and the log keeps a single 4.
    entry();
    EXPECT_FALSE(entry.IsSet());
    EXPECT_EQ(ran, std::vector<int>{4});
    // A default entry holds no name pointer, and Name() must still return a valid reference.
    EXPECT_EQ(NamedRollback().Name(), L"");
}

TEST(BasicFuncLisRetryLogic, LibraryLogicRunsTheMethodOnce) {
    auto caller = std::make_shared<funclist_test::FunctionCaller>(
        [](IContext&, const ArrayView<detail::IParam*>&, detail::IParam*) {});
    auto* logic = Factory::CurrentObject<BasicFuncLisRetryLogic>(GetFuncListExecLogicFactory());
    ASSERT_NE(logic, nullptr);
    const ArrayView<detail::IParam*> none;
    auto context = IContext::CreateEmptyContext();
    // The functor takes raw pointers, so `none`, `context` and `caller` must stay alive until
    // Execute returns.
    BasicFuncLisRetryLogic::Functor functor{nullptr, &none, context.get(), caller.get(), true};
    logic->Execute(functor);
    EXPECT_EQ(caller->calls, 1);
    EXPECT_FALSE(functor.retryRequested);
}

}  // namespace
}  // namespace ovra
