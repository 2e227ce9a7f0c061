/*
 * Checks the order in which CallerStorage runs its triggers and handlers, how it removes and
 * merges them, and how TriggerLogger reports the time they took. The test callers write their
 * names into a Journal, so run order and early stops can be compared as plain lists. The time
 * report tests pass a logger through the calls, let it go out of scope and only then read the
 * captured warnings. They also change the shared configuration, which their fixture resets around
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/config/config_test_support.h"
#include "base/funclist/caller_storage.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/trigger_logger.h"
#include "base/http/context.h"
#include "base/log/log_level.h"

namespace ovra {
namespace {

using funclist_test::Journal;
using funclist_test::JournalTrigger;

// Records each call as name@method and gives a preset answer; a false answer lets a test stop the
// chain at this handler. It keeps a reference to the journal, which must outlive every call to the
// handler.
class NamedHandler : public IHandler {
public:
    NamedHandler(std::wstring name, Journal& journal, bool answer = true)
        : name_(std::move(name)), journal_(journal), answer_(answer) {}

protected:
    const std::wstring& NameImpl() const override { return name_; }
    bool CallImpl(const std::wstring& method, IContext&, const ArrayView<detail::IParam*>&,
                  detail::IParam*) const override {
        journal_.push_back(name_ + L"@" + method);
        return answer_;
    }

private:
    std::wstring name_;
    Journal& journal_;
    bool answer_;
};

// What a call needs besides the storage. Tests declare it before their CallerStorage, so the
// callers are destroyed before the journal they refer to.
struct Fixture {
    std::unique_ptr<IContext> context = IContext::CreateEmptyContext();
    HandlerInvokationContext invocation;
    TriggerLogger logger{L"M"};
    Journal journal;
};

// Lower keys run first and equal keys keep the order they were added in: keys 5, 1, 5 for a, b, c
// give b, a, c. The trigger that says no is still journalled, but the ones after it are not run.
// An empty storage answers true.
TEST(CallerStorage, RunsTriggersInKeyOrderUntilOneSaysNo) {
    struct Case {
        std::vector<std::tuple<int, const wchar_t*, bool>> triggers;
        bool expected;
        Journal calls;
    };
    const Case cases[] = {
        {{{5, L"a", true}, {1, L"b", true}, {5, L"c", true}}, true, {L"b", L"a", L"c"}},
        {{{1, L"a", true}, {2, L"b", false}, {3, L"c", true}}, false, {L"a", L"b"}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        CallerStorage storage;
        for (const auto& [key, name, answer] : c.triggers)
            storage.AddTrigger(key, std::make_shared<JournalTrigger>(name, f.journal, answer));
        EXPECT_EQ(storage.CallTriggers(*f.context, f.invocation, f.logger), c.expected);
        EXPECT_EQ(f.journal, c.calls);
        // Without this the second overload's calls would be appended to the first one's and the
        // comparison below would fail.
        f.journal.clear();
        EXPECT_EQ(storage.CallTriggers(*f.context, f.logger), c.expected);
        EXPECT_EQ(f.journal, c.calls);
    }
}

// The handlers are added in reverse key order, so a journal starting with key 0 shows that the key
// decides. Key 1 answers no, which makes the whole call false and keeps key 2 from running.
TEST(CallerStorage, HandlersSeeTheMethodAndStopAtTheFirstNo) {
    Fixture f;
    CallerStorage storage;
    storage.AddHandler(2, std::make_shared<NamedHandler>(L"late", f.journal));
    storage.AddHandler(1, std::make_shared<NamedHandler>(L"stop", f.journal, false));
    storage.AddHandler(0, std::make_shared<NamedHandler>(L"first", f.journal));
    detail::IParam* result = nullptr;
    EXPECT_FALSE(storage.CallHandlers(*f.context, {}, result, f.invocation, L"Obj.M", f.logger));
    EXPECT_EQ(f.journal, (Journal{L"first@Obj.M", L"stop@Obj.M"}));
}

TEST(CallerStorage, RemovesCallersByName) {
    Journal journal;
    CallerStorage storage;
    storage.AddTrigger(1, std::make_shared<JournalTrigger>(L"twin", journal));
    storage.AddTrigger(2, std::make_shared<JournalTrigger>(L"twin", journal));
    storage.AddTrigger(3, std::make_shared<JournalTrigger>(L"other", journal));
    storage.AddHandler(1, std::make_shared<NamedHandler>(L"solo", journal));

    // One call removes both triggers of that name, although their keys differ, and leaves one of
    // the three; the repeated call finds nothing and returns false.
    EXPECT_TRUE(storage.RemoveTrigger(L"twin"));
    EXPECT_EQ(storage.TriggerCount(), 1u);
    EXPECT_FALSE(storage.RemoveTrigger(L"twin"));
    // Only a handler has this name: it goes, but the answer needs both kinds removed.
    EXPECT_FALSE(storage.RemoveCaller(L"solo"));
    EXPECT_EQ(storage.HandlerCount(), 0u);
    EXPECT_FALSE(storage.RemoveHandler(L"unknown"));
}

TEST(CallerStorage, MergingKeepsKeysAndSharesCallers) {
    Fixture f;
    CallerStorage first, second;
    first.AddTrigger(1, std::make_shared<JournalTrigger>(L"f1", f.journal));
    first.AddTrigger(3, std::make_shared<JournalTrigger>(L"f3", f.journal));
    second.AddTrigger(2, std::make_shared<JournalTrigger>(L"s2", f.journal));
    second.AddTrigger(3, std::make_shared<JournalTrigger>(L"s3", f.journal));
    // The storage now holds f1 under 1, s2 under 2, and f3 then s3 under 3: merged callers go
    // after those already present under an equal key. Adding it to itself appends each key's group
    // once more, so key 3 runs as f3, s3, f3, s3.
    first += second;
    first += first;  // self-merge doubles, it does not loop
    EXPECT_TRUE(first.CallTriggers(*f.context, f.logger));
    EXPECT_EQ(f.journal, (Journal{L"f1", L"f1", L"s2", L"s2", L"f3", L"s3", L"f3", L"s3"}));
}

class TriggerTimeReport : public ::testing::Test {
protected:
    // Log level and time limit live in the shared store, so it is reset before a test, to start
    // from defaults, and after it, to leave nothing behind for other tests.
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }
    static constexpr const wchar_t* kLimitKey =
        L"Ядро.Логирование.МаксимальноеВремяВыполненияТриггеров";
};

// Two calls of 700 ms add up to 1400. That exceeds the default of 1000 and a limit of 1399 but not
// a limit of 1400, since an equal sum does not warn. The last row has the default limit exceeded
// too, yet its log level keeps the report silent.
TEST_F(TriggerTimeReport, WarnsAtTheDebugLevelWhenTheSumExceedsTheLimit) {
    struct Case {
        const wchar_t* level;
        const wchar_t* limit;  // null: the default of 1000
        bool warns;
    };
    const Case cases[] = {
        {L"отладочный", nullptr, true},
        {L"отладочный", L"1400", false},
        {L"отладочный", L"1399", true},
        {L"расширенный", nullptr, false},
    };
    for (const Case& c : cases) {
        testing::ResetStore();
        testing::SetLogLevel(c.level);
        if (c.limit) Config::Instance().Set(kLimitKey, c.limit);
        testing::LogCapture capture;
        {
            // The inner block ends the logger's life before the messages are read; the report is
            // complete only then.
            TriggerLogger logger(L"Obj.Slow");
            logger.AddCallTime(L"first", 700);
            logger.AddCallTime(L"second", 700);
        }
        const auto warnings = capture.Messages(log::Warning);
        // An assertion rather than an expectation, because warnings[0] is read below and must
        // exist.
        ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.level;
        if (c.warns) {
            EXPECT_EQ(warnings[0],
                      L"Внимание! Общее время выполнения триггеров превысило указанное в "
                      L"настройках и составило 1400 мс. Исполняемая функция Obj.Slow. "
                      L"Детальное время вызовов:\nfirst - 700\nsecond - 700\n");
        }
    }
}

// Fails in the middle of a run, to show that a trigger that throws still gets its line in the time
// report.
class ThrowingTrigger : public ITrigger {
protected:
    const std::wstring& NameImpl() const override { return name_; }
    bool CallImpl(IContext&) const override { throw Exception(L"trigger failed"); }

private:
    std::wstring name_ = L"thrower";
};

TEST_F(TriggerTimeReport, EveryCallerRunIsTimedAtTheDebugLevel) {
    testing::SetLogLevel(L"отладочный");
    // A negative limit makes any measured sum worth a warning, so no caller has to be slow.
    Config::Instance().Set(kLimitKey, L"-1");
    testing::LogCapture capture;
    Journal journal;
    {
        auto context = IContext::CreateEmptyContext();
        HandlerInvokationContext invocation;
        // One logger serves both the handler run and the trigger run, so their times end up in a
        // single warning.
        TriggerLogger logger(L"Obj.M");
        CallerStorage storage;
        storage.AddTrigger(1, std::make_shared<JournalTrigger>(L"first", journal));
        storage.AddTrigger(2, std::make_shared<ThrowingTrigger>());
        storage.AddTrigger(3, std::make_shared<JournalTrigger>(L"never", journal));
        storage.AddHandler(1, std::make_shared<NamedHandler>(L"handler", journal));
        detail::IParam* result = nullptr;
        EXPECT_TRUE(storage.CallHandlers(*context, {}, result, invocation, L"Obj.M", logger));
        // The exception passes through CallTriggers to the test, and the trigger under key 3 is
        // not reached.
        EXPECT_THROW(storage.CallTriggers(*context, invocation, logger), Exception);
    }
    // The throwing trigger writes nothing to the journal, so it is missing here but present in the
    // timed names below.
    EXPECT_EQ(journal, (Journal{L"handler@Obj.M", L"first"}));
    const auto warnings = capture.Messages(log::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // Each caller's line names it; the milliseconds depend on the machine.
    const std::wstring head = L"Obj.M. Детальное время вызовов:\n";
    const auto details = warnings[0].find(head);
    ASSERT_NE(details, std::wstring::npos);
    std::vector<std::wstring> names;
    std::wistringstream lines(warnings[0].substr(details + head.size()));
    // Each line ends with a line break, the last one included, so getline yields one entry per
    // caller and no empty one at the end.
    for (std::wstring line; std::getline(lines, line);) {
        const auto dash = line.find(L" - ");
        ASSERT_NE(dash, std::wstring::npos) << line.size();
        // The 3 skips the separator " - ", leaving just the milliseconds.
        ASSERT_TRUE(std::all_of(line.begin() + dash + 3, line.end(), ::iswdigit));
        names.push_back(line.substr(0, dash));
    }
    EXPECT_EQ(names, (Journal{L"handler", L"first", L"thrower"}));
}

}  // namespace
}  // namespace ovra
