/*
 * Exercises the logger's routing from a caller's side: records go in through Submit or the message
 * helpers, and the tests read what arrived from journals they share with the recording sinks. The
 * fixture works on the one process-wide Logger, so it installs a recording global pipeline before
 * a test and puts the earlier one back afterwards. Tests that use the default pipeline or a thread
 * pipeline first replace what the fixture installed, or add to it. Switching logging off cannot be
 * undone this way, so that test runs in a child process.
 */
#include "base/log/logger.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/http/statistics.h"
#include "base/log/log_context.h"
#include "base/log/test_sinks.h"
#include "base/process/process.h"
#include "base/process/thread_initializer.h"
#include "base/process/thread_name.h"
#include "base/text/error_log.h"

namespace ovra::log {
namespace {

using testing::Journal;
using testing::MakeRecord;
using testing::MakeRecorder;

// Replaces the global pipeline by a recording one for the test and restores the one before.
class LoggerTest : public ::testing::Test {
protected:
    // The set flag is saved with the pipeline because installing the recorder sets it. Putting
    // back a default pipeline without its cleared flag would make it look like a caller's, and
    // dropping a sink builder would no longer rebuild it.
    void SetUp() override {
        previous_ = Logger::Instance().GetGlobalPipeline();
        previousSet_ = Logger::Instance().IsGlobalPipelineSet();
        global_ = std::make_shared<Journal>();
        Logger::Instance().SetGlobalPipeline(Pipeline(MakeRecorder(global_)));
    }
    // The thread slot is emptied too: a pipeline left there without a filter would take the next
    // test's records before they could reach its global journal.
    void TearDown() override {
        Logger::Instance().SetThreadPipeline(nullptr, ThreadPipelineFilter());
        Logger::Instance().SetGlobalPipeline(previous_, previousSet_);
    }

    static std::shared_ptr<Pipeline> Recorder(const std::shared_ptr<Journal>& journal) {
        return std::make_shared<Pipeline>(MakeRecorder(journal));
    }

    std::shared_ptr<Journal> global_;
    std::shared_ptr<Pipeline> previous_;
    bool previousSet_ = false;
};

TEST_F(LoggerTest, SubmittedRecordsReachTheGlobalPipeline) {
    ErrorMsg(L"broken");
    WarningMsg(L"careful");
    Submit(LogRecord());
    const auto got = global_->Snapshot();
    // Stops the test on a wrong count, since the lines below index both entries. The
    // default-constructed record must add none.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, L"broken");
    EXPECT_EQ(got[0].messageType, Error);
    EXPECT_EQ(got[1].message, L"careful");
    EXPECT_EQ(got[1].messageType, Warning);
    EXPECT_TRUE(Logger::Instance().IsGlobalPipelineSet());
}

TEST_F(LoggerTest, ThreadPipelineWithoutFilterTakesAllOfThatThreadsRecords) {
    auto own = std::make_shared<Journal>();
    Logger::Instance().SetThreadPipeline(Recorder(own), ThreadPipelineFilter());
    Submit(MakeRecord(L"mine"));

    // Another thread still writes to the global pipeline.
    std::thread([] { Submit(MakeRecord(L"theirs")); }).join();

    // Both journals are read after the join, so the other thread's record has already been
    // delivered.
    EXPECT_EQ(own->Messages(), std::vector<std::wstring>{L"mine"});
    EXPECT_EQ(global_->Messages(), std::vector<std::wstring>{L"theirs"});
}

TEST_F(LoggerTest, FilterRefusalOrFailureSendsTheRecordToTheGlobalPipeline) {
    auto own = std::make_shared<Journal>();
    // The throw comes before the type check, so a record with the text "throw" fails whatever its
    // type.
    Logger::Instance().SetThreadPipeline(Recorder(own), [](const LogRecord& r) {
        if (r.Message() == StringView(L"throw")) throw std::runtime_error("filter failed");
        return r.MessageType() == Error;
    });
    Submit(MakeRecord(L"error", Error));
    Submit(MakeRecord(L"info", Info));
    // Its type is Error, which the filter would accept; its arrival in the global journal
    // therefore shows that the exception alone counts as a refusal.
    Submit(MakeRecord(L"throw", Error));
    EXPECT_EQ(own->Messages(), std::vector<std::wstring>{L"error"});
    EXPECT_EQ(global_->Messages(), (std::vector<std::wstring>{L"info", L"throw"}));
}

TEST_F(LoggerTest, ScopesRestoreThePipelinesInReverseOrder) {
    auto outer = Recorder(std::make_shared<Journal>());
    auto inner = Recorder(std::make_shared<Journal>());
    Logger& logger = Logger::Instance();
    {
        auto outerScope = logger.SetThreadPipelineScoped(outer, ThreadPipelineFilter());
        {
            // This scope holds the pair it replaced, the one with outer. Being declared later it
            // ends first, which puts outer back before outerScope restores the empty slot.
            auto innerScope = logger.SetThreadPipelineScoped(inner, ThreadPipelineFilter());
            EXPECT_EQ(logger.GetThreadPipeline(), inner);
        }
        EXPECT_EQ(logger.GetThreadPipeline(), outer);
    }
    EXPECT_EQ(logger.GetThreadPipeline(), nullptr);

    // A saved pair comes back, undoing later changes.
    logger.SetThreadPipeline(outer, ThreadPipelineFilter());
    {
        auto saved = logger.SaveThreadPipeline();
        // The refusing filter is there to show that the filter comes back along with the pipeline:
        // the saved pair had none.
        logger.SetThreadPipeline(inner, [](const LogRecord&) { return false; });
        EXPECT_EQ(logger.GetThreadPipeline(), inner);
        EXPECT_TRUE(logger.GetThreadPipelineAndFilter().second);
    }
    EXPECT_EQ(logger.GetThreadPipeline(), outer);
    EXPECT_FALSE(logger.GetThreadPipelineAndFilter().second);

    // A moved-from scope restores nothing; its new owner does.
    ThreadPipelineScope target;
    {
        auto scope = logger.SetThreadPipelineScoped(inner, ThreadPipelineFilter());
        target = std::move(scope);
        // Reading the source after the move is intended. Were it still active, the end of this
        // block would put outer back and the check for inner below would fail.
        EXPECT_FALSE(scope.IsActive());
    }
    EXPECT_EQ(logger.GetThreadPipeline(), inner);
    target = ThreadPipelineScope();
}

// A thread pipeline without a filter takes all of this thread's records, yet a flush must still
// reach the global pipeline, and each of them exactly once.
TEST_F(LoggerTest, FlushReachesTheThreadAndTheGlobalPipeline) {
    auto own = std::make_shared<Journal>();
    Logger::Instance().SetThreadPipeline(Recorder(own), ThreadPipelineFilter());
    Logger::Instance().Flush();
    EXPECT_EQ(own->flushes.load(), 1);
    EXPECT_EQ(global_->flushes.load(), 1);
}

TEST_F(LoggerTest, DroppingABuildSinkCallbackKeepsTheDefaultPipelineWorking) {
    // The default pipeline with a callback sink: dropping the callback removes its sink,
    // but everyone else's records still reach the rest of the default pipeline.
    auto fromCallback = std::make_shared<Journal>();
    auto fromOther = std::make_shared<Journal>();
    // The registrations are held by pointer so that the test can end each one at a chosen moment.
    auto other =
        std::make_unique<RegBuildSinkCallback>([fromOther] { return MakeRecorder(fromOther); });
    auto dropped = std::make_unique<RegBuildSinkCallback>(
        [fromCallback] { return MakeRecorder(fromCallback, Error | 8); });
    Logger& logger = Logger::Instance();
    // Builders are asked only when the default pipeline is built, so this call brings in both
    // sinks. It also clears the flag that SetUp's pipeline had set.
    logger.ResetGlobalPipeline();
    EXPECT_FALSE(logger.IsGlobalPipelineSet());
    EXPECT_EQ(logger.GetGlobalPipeline()->Size(), 4u);  // errors, events and two callbacks

    dropped.reset();
    // The sink itself must be gone, not merely unused, so nothing may still hold the replaced
    // pipeline. The journal is shared and outlives its sink, which keeps the counter readable.
    EXPECT_EQ(fromCallback->destroyed.load(), 1);
    EXPECT_FALSE(logger.IsGlobalPipelineSet());
    EXPECT_EQ(logger.GetGlobalPipeline()->Size(), 3u);
    Submit(MakeRecord(L"still logged", Client));
    EXPECT_EQ(fromOther->Messages(), std::vector<std::wstring>{L"still logged"});
    EXPECT_EQ(fromCallback->Count(), 0u);

    // A pipeline installed by a caller is left alone.
    logger.SetGlobalPipeline(Pipeline(MakeRecorder(global_)));
    other.reset();
    EXPECT_TRUE(logger.IsGlobalPipelineSet());
    Submit(MakeRecord(L"caller's"));
    // Only one message is here because "still logged" went to the default pipeline, at a time when
    // this journal had no sink in the global one.
    EXPECT_EQ(global_->Messages(), std::vector<std::wstring>{L"caller's"});
}

TEST_F(LoggerTest, AFailingBuildSinkCallbackIsSkipped) {
    auto journal = std::make_shared<Journal>();
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit BuildSinkCallback.
    RegBuildSinkCallback failing([]() -> std::unique_ptr<Sink> { throw std::runtime_error("no"); });
    RegBuildSinkCallback working([journal] { return MakeRecorder(journal); });
    RegBuildSinkCallback empty{BuildSinkCallback()};
    EXPECT_EQ(GetBuildSinkCallbacks().callbacks.count(&empty), 0u);
    Logger::Instance().ResetGlobalPipeline();
    EXPECT_EQ(Logger::Instance().GetGlobalPipeline()->Size(), 3u);  // errors, events, working
}

struct Collected {
    int32_t field32;
    int64_t field64;
};

class CollectingStatistics : public stats::StatisticStorageTemplate {
public:
    void AddUnit(const stats::StatisticUnit& unit) override {
        std::lock_guard lock(mutex);
        // Units of other types are dropped so that they cannot upset the count of one unit per
        // case.
        if (unit.type == 18) units.push_back({unit.field32, unit.field64});
    }
    std::mutex mutex;
    std::vector<Collected> units;
};

TEST_F(LoggerTest, WarningsAndErrorsFeedTheStatistics) {
    Factory::TemplateItem<stats::StatisticStorageTemplate, CollectingStatistics> item(
        stats::GetStatisticStorageFactory());
    auto context = ThreadContext::CloneCurrent();
    // A marker value: each collected unit must carry it in field64, which shows that the
    // submitting thread's context was used.
    context->auxiliaryId = 77;
    auto scope = ThreadContext::SetScoped(ImmutablePtr<ThreadContext>(std::move(context)));

    struct Case {
        int type;
        bool fatal;
        bool external;
        int expected;  // -1: no unit
    };
    // For an error the expected value starts at 2, external access adds 1 and fatal adds 2, so
    // both flags give 2 + 1 + 2 = 5. The Info row sets both flags and still expects no unit: the
    // type decides first.
    const Case cases[] = {
        {Warning, false, false, 1}, {Error, false, false, 2}, {Error, false, true, 3},
        {Error, true, false, 4},    {Error, true, true, 5},   {Info, true, true, -1},
        {Client, false, false, -1},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the size checked below counts this record's units alone. The
        // read takes no lock and relies on the unit being added before Submit returns.
        item.Implementation().units.clear();
        auto record = MakeRecord(L"s", c.type);
        if (c.fatal) record.SetFatalError();
        if (c.external) record.SetExternalAccessError();
        Submit(std::move(record));
        const auto& units = item.Implementation().units;
        if (c.expected < 0) {
            EXPECT_TRUE(units.empty()) << c.type;
        } else {
            ASSERT_EQ(units.size(), 1u) << c.type;
            EXPECT_EQ(units[0].field32, c.expected);
            EXPECT_EQ(units[0].field64, 77);
        }
    }
}

TEST_F(LoggerTest, WorkOnAnotherThreadInheritsPipelineAndContext) {
    auto own = std::make_shared<Journal>();
    auto pipeline = Recorder(own);
    Logger::Instance().SetThreadPipeline(pipeline, ThreadPipelineFilter());
    auto context = ThreadContext::CloneCurrent();
    context->methodName.assign(L"Files.Copy", 10);
    // Zero lets the check below tell a number assigned for the worker from one merely copied with
    // the context.
    context->operationNumber = 0;
    auto scope = ThreadContext::SetScoped(ImmutablePtr<ThreadContext>(std::move(context)));
    const int creatorTid = Process::CurrentProcessTid();

    // What the library does around work handed to another thread.
    auto init = ThreadInitializer::Instance().Callbacks();
    // Both lists are fetched on the creating thread, before the worker starts, because the worker
    // is to receive the pipeline and context that are current here.
    auto deinit = ThreadInitializer::Instance().DeinitCallbacks();
    std::shared_ptr<Pipeline> before, during, after;
    ImmutablePtr<ThreadContext> duringContext, afterContext;
    std::thread worker([&] {
        // The name is set before the init actions run, since the context they install must already
        // show it.
        SetCurrentThreadName(L"worker");
        before = Logger::Instance().GetThreadPipeline();
        // Work handed over twice without its end in between still ends in the thread's
        // own state.
        for (auto& action : init) action();
        // This second run finds the inherited pipeline already in place. If it remembered that as
        // the state to return to, after would be the creator's pipeline instead of null.
        for (auto& action : init) action();
        during = Logger::Instance().GetThreadPipeline();
        duringContext = ThreadContext::Get();
        Submit(MakeRecord(L"from worker"));
        for (auto& action : deinit) action();
        after = Logger::Instance().GetThreadPipeline();
        afterContext = ThreadContext::Get();
    });
    worker.join();

    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(during, pipeline);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(own->Messages(), std::vector<std::wstring>{L"from worker"});
    ASSERT_TRUE(duringContext);
    EXPECT_EQ(duringContext->methodName, L"Files.Copy");
    EXPECT_NE(duringContext->threadId, creatorTid);
    EXPECT_EQ(duringContext->threadName, L"worker");
    EXPECT_GT(duringContext->operationNumber, 0);
    EXPECT_TRUE(duringContext->frozen);
    EXPECT_FALSE(afterContext);
}

// EXPECT_EXIT runs the block in a child process, so logging stays on for the other tests. The
// conditions are gathered into one value and reported through the exit code, where 0 means that
// all held. _Exit skips the registered exit handlers, so the child ends with that code at once.
TEST(LoggerExitTest, QuickExitFlushesOnceLeavesAnEmptyPipelineAndSwitchesLoggingOff) {
    EXPECT_EXIT(
        {
            auto journal = std::make_shared<Journal>();
            Logger& logger = Logger::Instance();
            logger.SetGlobalPipeline(Pipeline(MakeRecorder(journal)));
            Logger::LoggerQuickExit();
            const bool ok = IsShutdown() && !logger.IsGlobalPipelineSet() &&
                            logger.GetGlobalPipeline()->Empty() && journal->flushes.load() == 1 &&
                            LogRecord(logging::Minimal).IsEmpty() &&
                            !LogRecord::CheckLevel(logging::Minimal) &&
                            !LogRecord::CreateEmpty().IsEmpty();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovra::log
