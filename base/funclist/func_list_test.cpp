/*
 * Exercises the registry from lookup to logging, mostly through a fixture that owns an empty
 * context, one map-based source and a fresh FuncList. Callers, triggers, handlers and transactions
 * write to a shared journal, so a test can compare the exact order in which they ran. Other tests
 * count how often a source was asked, which shows whether the cache answered. Factory items
 * replace the execution logic and the transaction creator for as long as the item lives, and log
 * captures check the records of each call.
 */
#include "base/funclist/func_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/config/config_test_support.h"
#include "base/funclist/exec_logic.h"
#include "base/funclist/funclist_test_support.h"
#include "base/http/context.h"
#include "base/http/method_transaction.h"
#include "base/http/session.h"
#include "base/text/confidential_scope.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

using namespace funclist_test;

std::shared_ptr<FunctionCaller> Sum3() {
    return std::make_shared<FunctionCaller>(
        [](IContext&, const ArrayView<detail::IParam*>& params, detail::IParam* result) {
            LongOf(result) = LongOf(params[0]) + LongOf(params[1]) + LongOf(params[2]);
        });
}

class JournalHandler : public IHandler {
public:
    JournalHandler(std::wstring name, Journal& journal)
        : name_(std::move(name)), journal_(journal) {}

protected:
    const std::wstring& NameImpl() const override { return name_; }
    bool CallImpl(HandlerInvokationContext& invocation, const std::wstring&, IContext&,
                  const ArrayView<detail::IParam*>&, detail::IParam*) const override {
        // The stage shows which side the handler ran on, as in "before-handler:0" or
        // "after-handler:1".
        journal_.push_back(name_ + L":" + std::to_wstring(invocation.stage));
        return true;
    }

private:
    std::wstring name_;
    Journal& journal_;
};

// Before and after callers of every method, from one caller source.
class JournalCallerSource : public ICallerSource {
public:
    explicit JournalCallerSource(Journal& journal) : journal_(journal) {}
    CallerStorage GetBeforeCallers(const std::wstring&, int) const override {
        CallerStorage s;
        // Key 2 is added before key 1 on purpose: the expected journal shows that triggers run by
        // key, not in order of registration.
        s.AddTrigger(2, std::make_shared<JournalTrigger>(L"before-trigger-2", journal_));
        s.AddTrigger(1, std::make_shared<JournalTrigger>(L"before-trigger-1", journal_));
        s.AddHandler(1, std::make_shared<JournalHandler>(L"before-handler", journal_));
        return s;
    }
    CallerStorage GetAfterCallers(const std::wstring&, int) const override {
        CallerStorage s;
        s.AddTrigger(1, std::make_shared<JournalTrigger>(L"after-trigger", journal_));
        s.AddHandler(1, std::make_shared<JournalHandler>(L"after-handler", journal_));
        return s;
    }

private:
    Journal& journal_;
};

class FuncListTest : public ::testing::Test {
protected:
    void Add(const std::wstring& name, uint64_t count, std::shared_ptr<IFuncCaller> caller,
             std::wstring reported = L"", bool confidential = false) {
        source->Add(name, count, std::move(caller), std::move(reported), confidential);
    }
    // Returns what the call wrote to the response: an opening "<", the result and a closing ">".
    Journal Call(const std::wstring& name, std::vector<long> args) {
        TestResponseHandler handler;
        IntArrayReader reader(std::move(args));
        registry.CallFunc(handler, name, reader, *context);
        return handler.out.writer.items;
    }

    // Declared before the registry, so the context and the source outlive it when the fixture is
    // destroyed.
    std::unique_ptr<IContext> context = IContext::CreateEmptyContext();
    std::shared_ptr<MapSource> source = std::make_shared<MapSource>();
    FuncList registry;

    void SetUp() override { registry.AddFuncSource(L"test", source); }
};

TEST_F(FuncListTest, CallsAMethodAndSerializesItsResult) {
    Add(L"Calc.Sum", 3, Sum3());
    testing::LogCapture capture;
    EXPECT_EQ(Call(L"Calc.Sum", {1, 2, 39}), (Journal{L"<", L"42", L">"}));
    EXPECT_TRUE(capture.Contains(L"[f][enter]"));
    EXPECT_TRUE(capture.Contains(L"[f][leave]"));
    // The depth must be back at zero, or the next call would count as nested and skip its global
    // triggers.
    EXPECT_EQ(CurrentInvokeDepth(), 0u);
}

// A method is identified by its exact name and count. Three arguments do not reach the
// two-argument Calc.Two, and a name in another letter case is unknown.
TEST_F(FuncListTest, UnknownMethodsNameTheRequestedCount) {
    Add(L"Calc.Two", 2, Sum3());
    struct Case {
        std::wstring name;
        std::vector<long> args;
        std::wstring message;
    };
    const Case cases[] = {
        {L"Calc.Two", {1, 2, 3}, L"The method Calc.Two/3 is not found or accessible."},
        {L"calc.two", {1, 2}, L"The method calc.two/2 is not found or accessible."},
        {L"", {}, L"Empty method name specified"},
    };
    for (const Case& c : cases) {
        try {
            Call(c.name, c.args);
            ADD_FAILURE() << "no error";
        } catch (const FuncList::MethodNotFoundException& e) {
            EXPECT_EQ(e.ErrorMessage(), c.message);
            // The failure carries the detailed text as its message, while the user sees only the
            // general server error.
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        }
    }
    TestResponseHandler handler;
    IntArrayReader reader({1});
    // One argument matches no overload, so this returns false where CallFunc would throw.
    EXPECT_FALSE(registry.CallFuncIfExists(handler, L"Calc.Two", reader, *context));
    EXPECT_FALSE(registry.IsMethodConfidential(L"Nothing", 0));
    EXPECT_THROW(registry.FindCaller(L"Nothing", 0), FuncList::MethodNotFoundException);
    // The signature lists the base class first and then the class itself.
    EXPECT_EQ(
        FuncList::MethodNotFoundException::StaticClassSignature(),
        (std::vector<TypeIndex>{typeid(Exception), typeid(FuncList::MethodNotFoundException)}));
}

// Sources are asked in the order of their names, so "a-early" answers before "b-late" although it
// was added second.
TEST_F(FuncListTest, FirstSourceByNameAnswers) {
    auto early = std::make_shared<MapSource>();
    auto late = std::make_shared<MapSource>();
    early->Add(L"M", 1, Sum3(), L"from-early");
    late->Add(L"M", 1, Sum3(), L"from-late");
    registry.AddFuncSource(L"b-late", late);
    registry.AddFuncSource(L"a-early", early);
    registry.AddFuncSource(L"a-early", late);  // a present name keeps its source
    EXPECT_EQ(registry.GetFuncInfo(L"M", 1)->name, L"from-early");
    // The search stops at the first source that answers, so the later one is not consulted at all.
    EXPECT_EQ(late->asked, 0);
    EXPECT_TRUE(registry.Check(L"M", 1));
    EXPECT_FALSE(registry.CheckFuncInfo(L"M", 2));
}

TEST(FuncListCache, EvictsTheLeastRecentlyUsedEntryAtThe2001st) {
    FuncList registry;
    auto source = std::make_shared<AnySource>(Sum3());
    registry.AddFuncSource(L"any", source);
    // Fills the cache exactly: 2000 different names, each asked of the source once.
    for (int i = 0; i < 2000; ++i) registry.TryGetFuncInfo(std::to_wstring(i), 1);
    ASSERT_EQ(source->asked, 2000);
    registry.TryGetFuncInfo(L"0", 1);  // a hit protects "0"
    EXPECT_EQ(source->asked, 2000);
    registry.TryGetFuncInfo(L"2000", 1);  // the 2001st evicts "1", now the oldest
    EXPECT_EQ(source->asked, 2001);
    // Both are still cached, so the count stays at 2001. Only "1" had to make room.
    registry.TryGetFuncInfo(L"0", 1);
    registry.TryGetFuncInfo(L"2", 1);
    EXPECT_EQ(source->asked, 2001);
    // The evicted name has to be resolved again, which raises the count to 2002.
    registry.TryGetFuncInfo(L"1", 1);
    EXPECT_EQ(source->asked, 2002);
    // The count is part of the key.
    registry.TryGetFuncInfo(L"0", 2);
    EXPECT_EQ(source->asked, 2003);
}

TEST_F(FuncListTest, CachedMethodsKeepTheirCallerUntilTheCacheIsCleared) {
    Add(L"M", 0, Sum3(), L"old");
    EXPECT_EQ(registry.GetFuncInfo(L"M", 0)->name, L"old");
    auto other = std::make_shared<MapSource>();
    other->Add(L"M", 0, Sum3(), L"new");
    // "0-first" sorts before "test" and would win a new search, but the cached entry answers until
    // the cache is cleared.
    registry.AddFuncSource(L"0-first", other);
    EXPECT_EQ(registry.GetFuncInfo(L"M", 0)->name, L"old");
    registry.ClearCallers();
    EXPECT_EQ(registry.GetFuncInfo(L"M", 0)->name, L"new");
    // Removing a source clears the cache by itself, so the next lookup falls back to the remaining
    // source.
    registry.RemoveFuncSource(L"0-first");
    EXPECT_EQ(registry.GetFuncInfo(L"M", 0)->name, L"old");
}

TEST_F(FuncListTest, CallersRunAroundTheMethodInOrder) {
    Journal journal;
    Add(L"M", 0,
        std::make_shared<FunctionCaller>([&](IContext&, const ArrayView<detail::IParam*>&,
                                             detail::IParam*) { journal.push_back(L"method"); }));
    registry.AddCallerSource(L"journal", std::make_shared<JournalCallerSource>(journal));
    registry.AddBeforeTrigger(0, std::make_shared<JournalTrigger>(L"global-before", journal));
    registry.AddAfterTrigger(0, std::make_shared<JournalTrigger>(L"global-after", journal));
    Call(L"M", {});
    // The after side mirrors the before side: triggers come before handlers on the way in and
    // after them on the way out, with the global triggers outermost.
    EXPECT_EQ(journal, (Journal{L"global-before", L"before-trigger-1", L"before-trigger-2",
                                L"before-handler:0", L"method", L"after-handler:1",
                                L"after-trigger", L"global-after"}));

    // Global triggers run only for the outermost call; Invoke asks for them separately.
    journal.clear();
    ValueParam<long> result;
    // Invoke leaves out the global triggers until the registry's flag is set, even for an
    // outermost call.
    registry.Invoke(L"M", *context, &result, {});
    EXPECT_EQ(journal.front(), L"before-trigger-1");
    registry.SetFirstInvokeNeedGlobalTriggers(true);
    journal.clear();
    registry.Invoke(L"M", *context, &result, {});
    EXPECT_EQ(journal.front(), L"global-before");
    EXPECT_EQ(journal.back(), L"global-after");

    // Removal goes by the trigger's own name, not by the key it was added under.
    registry.RemoveTrigger(L"global-before");
    journal.clear();
    Call(L"M", {});
    EXPECT_EQ(journal.front(), L"before-trigger-1");
}

// A before trigger that returns false stops the method and everything after it, but the response
// is still written.
TEST_F(FuncListTest, AVetoSkipsTheMethodButStillAnswers) {
    Journal journal;
    auto caller = std::make_shared<FunctionCaller>(
        [](IContext&, const ArrayView<detail::IParam*>&, detail::IParam* r) { LongOf(r) = 7; });
    Add(L"M", 0, caller);
    registry.AddCallerSource(L"journal", std::make_shared<JournalCallerSource>(journal));
    // The last argument makes the trigger return false, which vetoes the call.
    registry.AddBeforeTrigger(0, std::make_shared<JournalTrigger>(L"veto", journal, false));
    testing::LogCapture capture;
    // The method would have set 7. The 0 is the untouched initial value of the result.
    EXPECT_EQ(Call(L"M", {}), (Journal{L"<", L"0", L">"}));
    EXPECT_EQ(caller->calls, 0);
    // The veto comes from a global trigger, which runs first, so the method's own before triggers
    // were not reached either.
    EXPECT_EQ(journal, Journal{L"veto"});
    EXPECT_TRUE(capture.Contains(L"[f][leave]"));
    registry.RemoveAllTriggers();
    EXPECT_EQ(Call(L"M", {}), (Journal{L"<", L"7", L">"}));
}

TEST_F(FuncListTest, AHandlerThatAlreadyAnsweredSuppressesTheResult) {
    Add(L"M", 0,
        std::make_shared<FunctionCaller>(
            [](IContext&, const ArrayView<detail::IParam*>&, detail::IParam*) {}));
    TestResponseHandler handler;
    // Marks the response as already sent. The serializer must then write nothing, not even the
    // brackets.
    handler.sent = true;
    IntArrayReader reader({});
    registry.CallFunc(handler, L"M", reader, *context);
    EXPECT_TRUE(handler.out.writer.items.empty());
}

// Undo actions registered by a before handler.
int undone = 0;
// A plain function with a global counter, since the rollback list is given a function pointer.
// Each test resets the counter before using it.
void Undo() { ++undone; }

class UndoHandler : public IHandler {
protected:
    const std::wstring& NameImpl() const override { return name_; }
    bool CallImpl(HandlerInvokationContext& invocation, const std::wstring&, IContext&,
                  const ArrayView<detail::IParam*>&, detail::IParam*) const override {
        // Registers the action before the method runs. Whether it is carried out depends on how
        // the call ends.
        invocation.rollbacks.Add(std::make_shared<const std::wstring>(L"undo"), &Undo);
        return true;
    }

private:
    std::wstring name_ = L"undo";
};

class UndoSource : public ICallerSource {
public:
    // Placed on both sides, so after a successful method the handler runs a second time and
    // registers another action.
    CallerStorage GetBeforeAndAfterCallers(const std::wstring&, int) const override {
        CallerStorage s;
        s.AddHandler(0, std::make_shared<UndoHandler>());
        return s;
    }
};

TEST_F(FuncListTest, RollbackActionsRunOnlyWhenTheCallFails) {
    int attempt = 0;
    Add(L"M", 1,
        std::make_shared<FunctionCaller>(
            [&](IContext&, const ArrayView<detail::IParam*>& params, detail::IParam*) {
                ++attempt;
                if (LongOf(params[0]) != 0) throw Exception(L"refused");
            }));
    registry.AddCallerSource(L"undo", std::make_shared<UndoSource>());
    undone = 0;
    Call(L"M", {0});
    // Both sides registered an action, yet a successful call runs neither.
    EXPECT_EQ(undone, 0);
    EXPECT_THROW(Call(L"M", {1}), Exception);
    // Before handlers ran once (the after side never did): one action to undo.
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(CurrentInvokeDepth(), 0u);
}

// Retries the first attempt that fails with a "temporary" error.
class RetryOnce : public BasicFuncLisRetryLogic {
public:
    // Swallows the first "temporary" error and asks for another attempt. Any other error, or a
    // second temporary one, passes on to the caller.
    void Execute(Functor& functor) const override {
        try {
            functor();
        } catch (const Exception& e) {
            if (e.ErrorMessage() != L"temporary" || retried) throw;
            retried = true;
            functor.retryRequested = true;
        }
    }
    // Mutable because Execute is const. It limits this object to a single retry over its whole
    // life.
    mutable bool retried = false;
};

TEST_F(FuncListTest, AProgramLogicRetriesWithFreshArgumentsAndSkipsAfterCallers) {
    Journal journal;
    int attempts = 0;
    auto caller = std::make_shared<FunctionCaller>(
        [&](IContext&, const ArrayView<detail::IParam*>& params, detail::IParam* result) {
            ++attempts;
            // Returns the argument and then increments it in place. A second attempt on the same
            // arguments would return 6, so the expected 5 proves that they were decoded again.
            LongOf(result) = LongOf(params[0])++;
            if (attempts == 1) throw Exception(L"temporary");
        });
    Add(L"M", 1, caller);
    registry.AddCallerSource(L"journal", std::make_shared<JournalCallerSource>(journal));
    registry.AddCallerSource(L"undo", std::make_shared<UndoSource>());
    undone = 0;
    {
        // The item puts RetryOnce in force until the block ends.
        Factory::TemplateItem<BasicFuncLisRetryLogic, RetryOnce> item(
            GetFuncListExecLogicFactory());
        EXPECT_EQ(Call(L"M", {5}), (Journal{L"<", L"5", L">"}));
    }
    EXPECT_EQ(attempts, 2);
    // Each attempt creates its own serializer.
    EXPECT_EQ(caller->serializers, 2);
    EXPECT_EQ(undone, 0);  // the failed attempt's exception was handled by the logic
    // Before handlers run for both attempts, but after handlers only for the one that succeeded.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), L"after-handler:1"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), L"before-handler:0"), 2);

    // With the program's logic gone, the library's runs each call once.
    attempts = 0;
    EXPECT_THROW(Call(L"M", {5}), Exception);
    EXPECT_EQ(attempts, 1);
}

class RecordingTransaction : public IMethodTransaction {
public:
    explicit RecordingTransaction(Journal& journal) : journal_(journal) {}
    // Journals the end of the transaction, so an "end" without a preceding "commit" shows that it
    // was abandoned.
    ~RecordingTransaction() override { journal_.push_back(L"end"); }
    void Commit() override { journal_.push_back(L"commit"); }

private:
    Journal& journal_;
};

// The factory creates RecordingCreator without arguments, so the journal reaches it through this
// pointer. It must be set before the first call that opens a transaction.
Journal* transactionJournal = nullptr;

class RecordingCreator : public MethodTransactionCreator {
public:
    std::unique_ptr<IMethodTransaction> RunTransaction(const std::wstring& name,
                                                       MethodTransaction kind, bool) override {
        transactionJournal->push_back(name + L"#" + std::to_wstring(static_cast<int>(kind)));
        return std::make_unique<RecordingTransaction>(*transactionJournal);
    }
};

TEST_F(FuncListTest, TransactionsCommitOnlyWhenTheMethodReturns) {
    Journal journal;
    transactionJournal = &journal;
    Factory::TemplateItem<MethodTransactionCreator, RecordingCreator> item(
        MethodTransactionFactory());
    auto caller = std::make_shared<FunctionCaller>(
        [](IContext&, const ArrayView<detail::IParam*>& params, detail::IParam*) {
            if (LongOf(params[0])) throw Exception(L"no");
        });
    // A nonzero kind asks for a transaction, and the journal shows it as "Tx#2". NoTx is added
    // without a kind and must leave no trace.
    source->Add(L"Tx", 1, caller, L"", false, static_cast<MethodTransaction>(2));
    source->Add(L"NoTx", 1, caller);
    Call(L"Tx", {0});
    EXPECT_THROW(Call(L"Tx", {1}), Exception);
    Call(L"NoTx", {0});
    // The first three entries come from the successful call. The failed one opens and ends its
    // transaction without a commit, and NoTx adds nothing.
    EXPECT_EQ(journal, (Journal{L"Tx#2", L"commit", L"end", L"Tx#2", L"end"}));
}

// Builds the chain Outer, Middle, Inner, in which only Inner throws. The outer two call the next
// method through Invoke on the same registry and context.
TEST_F(FuncListTest, NestedErrorsNameTheInnermostMethod) {
    Add(L"Inner", 0,
        std::make_shared<FunctionCaller>(
            [](IContext&, const ArrayView<detail::IParam*>&, detail::IParam*) {
                throw Exception(L"inner failed");
            }));
    Add(L"Middle", 0,
        std::make_shared<FunctionCaller>(
            [this](IContext& c, const ArrayView<detail::IParam*>&, detail::IParam*) {
                ValueParam<long> r;
                registry.Invoke(L"Inner", c, &r, {});
            }));
    Add(L"Outer", 0,
        std::make_shared<FunctionCaller>(
            [this](IContext& c, const ArrayView<detail::IParam*>&, detail::IParam*) {
                ValueParam<long> r;
                registry.Invoke(L"Middle", c, &r, {});
            }));
    struct Case {
        const wchar_t* method;
        const wchar_t* source;  // null: nothing attached
    };
    // Starting from Outer or Middle, the error names Inner as its source. Calling Inner directly
    // has no nesting, so nothing is attached.
    for (const Case& c :
         {Case{L"Outer", L"Inner"}, Case{L"Middle", L"Inner"}, Case{L"Inner", nullptr}}) {
        try {
            Call(c.method, {});
            ADD_FAILURE() << "no error";
        } catch (const Exception&) {
            // Must be called inside the catch block, since it examines the exception being
            // handled.
            const ErrorSourceFuncInfo* info = TryGetErrorSourceFunc();
            if (!c.source) {
                EXPECT_EQ(info, nullptr);
                continue;
            }
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->method, c.source);
            EXPECT_EQ(info->message, L"inner failed");
        }
    }
    // Outside a catch block there is no exception to examine, so the answer is null.
    EXPECT_EQ(TryGetErrorSourceFunc(), nullptr);
}

class InvokeLogTest : public FuncListTest {
protected:
    // Invokes the method under a log capture and returns its start record. It also requires a
    // finish record, so each use checks that the two come as a pair.
    std::wstring StartRecord(const std::wstring& name, std::vector<detail::IParam*> params) {
        testing::LogCapture capture;
        ValueParam<long> result;
        registry.Invoke(name, *context, &result,
                        ArrayView<detail::IParam*>(params.data(), params.size()));
        std::wstring start, finish;
        for (const auto& m : capture.Messages()) {
            // With a start position of 0, rfind matches at the beginning only, which makes it a
            // prefix test.
            if (m.rfind(L"[m][start]", 0) == 0) start = m;
            if (m.rfind(L"[m][finish]", 0) == 0) finish = m;
        }
        EXPECT_FALSE(finish.empty());
        return start;
    }
    std::shared_ptr<FunctionCaller> noop = std::make_shared<FunctionCaller>(
        [](IContext&, const ArrayView<detail::IParam*>&, detail::IParam*) {});
};

TEST_F(InvokeLogTest, StartRecordsShowTheLabelAndTheParameters) {
    // The same name is registered with two counts, and the label tells them apart as M/0 and M/2.
    Add(L"M", 0, noop);
    Add(L"M", 2, noop);
    Add(L"Alias", 1, noop, L"Real");
    Add(L"Secret", 1, noop, L"", true);
    Add(L"Text", 1, noop);
    ValueParam<long> one(1), two(2);
    // Mixes a tab, an accented Latin letter, a Chinese character and Cyrillic. The expected text
    // keeps the tab and the Cyrillic part and shows one underscore for each of the two characters
    // between them.
    ValueParam<std::wstring> odd(std::wstring(L"a\tb") + wchar_t(0xE9) + wchar_t(0x4E2D) + L"Жё№");
    struct Case {
        std::wstring name;
        std::vector<detail::IParam*> params;
        std::wstring expected;
    };
    // A call without parameters has no parentheses, a null parameter appears as "...", and an
    // alias shows both the requested and the reported name. The confidential method hides its
    // value although logging is enabled.
    const Case cases[] = {
        {L"M", {}, L"[m][start]M/0"},
        {L"M", {&one, &two}, L"[m][start]M/2(1;\n2;)"},
        {L"M", {nullptr, &two}, L"[m][start]M/2(...;2;)"},
        {L"Alias", {&one}, L"[m][start]Alias/1->Real/1(1;)"},
        {L"Secret", {&one}, L"[m][start]Secret/1(Parameters are hidden (confidential data))"},
        {L"Text", {&odd}, L"[m][start]Text/1(\"a\tb__Жё№\";)"},
    };
    for (const Case& c : cases) EXPECT_EQ(StartRecord(c.name, c.params), c.expected) << c.name;
}

TEST_F(InvokeLogTest, ParametersCanBeHiddenForAScope) {
    Add(L"M", 1, noop);
    ValueParam<long> one(1);
    const std::wstring hidden = L"[m][start]M/1(Parameters are hidden (confidential data))";
    EXPECT_TRUE(FuncList::IsParametersLoggingEnabled());
    {
        auto outer = FuncList::ScopedDisableParametersLogging();
        EXPECT_FALSE(FuncList::IsParametersLoggingEnabled());
        {
            auto inner = FuncList::ScopedDisableParametersLogging();
            EXPECT_FALSE(FuncList::IsParametersLoggingEnabled());
        }
        // The inner guard restores what it found, which was already disabled, so parameters stay
        // hidden until the outer guard ends.
        EXPECT_FALSE(FuncList::IsParametersLoggingEnabled());
        EXPECT_EQ(StartRecord(L"M", {&one}), hidden);
    }
    EXPECT_TRUE(FuncList::IsParametersLoggingEnabled());
    EXPECT_EQ(StartRecord(L"M", {&one}), L"[m][start]M/1(1;)");
    {
        // This scope hides parameters on its own, while the logging flag is still on.
        ConfidentialScope secret;
        EXPECT_EQ(StartRecord(L"M", {&one}), hidden);
    }
}

// The lookup fails before a frame is pushed or a start record is written, so the caller gets just
// the exception.
TEST_F(InvokeLogTest, UnknownMethodsFailBeforeAnyRecord) {
    ValueParam<long> result;
    EXPECT_THROW(registry.Invoke(L"Missing", *context, &result, {}),
                 FuncList::MethodNotFoundException);
}

}  // namespace
}  // namespace ovra
