/*
 * Checks how log records are made, changed, copied and freed, and what they answer when they have
 * no body. The factory functions stamp a record and attach the contexts of the calling process and
 * thread, while the bare constructor leaves the time unset. A record without a body, from the
 * default constructor, a level that is off or a failed format, ignores setters and returns neutral
 * values. The later tests send start and finish notes through a pipeline set for the test thread
 * and run the shutdown case in a child process.
 */
#include "base/log/log_record.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/log/log_context.h"
#include "base/log/logger.h"
#include "base/log/test_sinks.h"
#include "base/process/process.h"
#include "base/text/context_specific_storage.h"
#include "base/text/format.h"

namespace ovra::log {
namespace {

using testing::Journal;

TEST(LogRecordTest, CreateStampsAndCarriesBothContexts) {
    // Read before the record is made, so that the record's own tick cannot be smaller.
    const auto before = logging::Rdtsc();
    auto record = LogRecord::Create(logging::Minimal, L"hello");
    ASSERT_TRUE(record);
    EXPECT_EQ(record.Message(), StringView(L"hello"));
    EXPECT_EQ(record.GetLogLevel(), logging::Minimal);
    EXPECT_TRUE(record.Timestamp().time.IsValid());
    EXPECT_GE(record.Timestamp().tick, before);
    ASSERT_TRUE(record.GetGlobalContext());
    EXPECT_EQ(record.GetGlobalContext()->pid, Process::CurrentProcessPid());
    ASSERT_TRUE(record.GetThreadContext());
    EXPECT_EQ(record.GetThreadContext()->threadId, Process::CurrentProcessTid());
    EXPECT_EQ(record.MessageType(), 0);
    EXPECT_EQ(record.LogRecordType(), 0);
    EXPECT_GT(record.MemoryUsage(), 0u);
    EXPECT_FALSE(record.ExecPeriod());
    EXPECT_FALSE(record.ResponseStatus());
    EXPECT_FALSE(record.IsFatalError());
}

TEST(LogRecordTest, ConstructorAloneLeavesTheTimeUnset) {
    LogRecord record(logging::Minimal);
    ASSERT_TRUE(record);
    // The body exists but was not stamped. An empty record, in contrast, answers with the current
    // time, so a valid time does not prove that a record has a body.
    EXPECT_FALSE(record.Timestamp().time.IsValid());
    EXPECT_EQ(record.Timestamp().tick, 0u);

    // An empty record reports the current time.
    EXPECT_TRUE(LogRecord().Timestamp().time.IsValid());
}

TEST(LogRecordTest, FormatAndConcatenateWriteTheMessage) {
    const std::wstring name = L"report.txt";
    const StringView view(L"view");
    // Arguments are chosen by number, in any order and more than once: %2% gives 7 in both places,
    // and the final %% is a literal percent sign.
    auto formatted =
        LogRecord::Format(logging::Minimal, L"%2% of %1%: %3%, %4% and %2%%%", 10, 7L, name, view);
    EXPECT_EQ(formatted.Message(), StringView(L"7 of 10: report.txt, view and 7%"));
    EXPECT_TRUE(formatted.Timestamp().time.IsValid());

    // The pieces are joined with nothing between them, so the spaces must be in the texts; -1
    // lands directly after the file name.
    auto joined = LogRecord::Concatenate(logging::Minimal, L"copied ", 3ul, L" of ", name, -1);
    EXPECT_EQ(joined.Message(), StringView(L"copied 3 of report.txt-1"));

    // Much longer than the estimate.
    const std::wstring big(5000, L'z');
    auto grown = LogRecord::Format(logging::Minimal, L"%1%%1%", big);
    EXPECT_EQ(grown.Message().size(), 10000u);
}

// Holds a record in the thread's context storage, whose values are destroyed after the
// thread's own clean-ups have run.
ContextSpecificPtr<LogRecord> g_heldUntilThreadEnd;

TEST(LogRecordTest, RecordsMadeAndFreedOnManyThreadsKeepTheirTexts) {
    // Sized before the threads start and not resized while they run. Each thread writes only its
    // own slot, so no lock is needed.
    std::vector<LogRecord> handedOver(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&handedOver, t] {
            for (int i = 0; i < 100; ++i) {
                auto record = LogRecord::Format(logging::Minimal, L"thread %1% record %2%", t, i);
                EXPECT_EQ(record.Message(), StringView(Format(L"thread %1% record %2%", t, i)));
            }
            handedOver[t] = LogRecord::Format(logging::Minimal, L"kept from %1%", t);
            // Stays in the thread's storage when the lambda returns, so its body is freed very
            // late in the thread's life. Freeing must therefore not depend on per-thread state
            // that is already gone.
            g_heldUntilThreadEnd.reset(
                new LogRecord(LogRecord::Format(logging::Minimal, L"held by %1%", t)));
        });
    }
    // The joins must come before the slots are read: they make the writes of the other threads
    // visible here.
    for (auto& thread : threads) thread.join();
    // Freed here, on another thread than the one that made them.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(handedOver[t].Message(), StringView(Format(L"kept from %1%", t)));
        handedOver[t] = LogRecord();
    }
}

TEST(LogRecordTest, AFormatErrorGivesAnEmptyRecord) {
    LogRecord record;
    // The format asks for a second argument that was not given. The error must not reach the code
    // that logs, so the result is a record without a body; the unfinished placeholder below ends
    // the same way.
    EXPECT_NO_THROW(record = LogRecord::Format(logging::Minimal, L"%1% and %2%", 1));
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_TRUE(LogRecord::Format(logging::Minimal, L"%1", 1).IsEmpty());
}

TEST(LogRecordTest, TruncateMessageMarksTheCut) {
    struct Case {
        unsigned long n;
        const wchar_t* expected;
    };
    // The mark " ..." counts toward the limit: with 10, six letters and four characters of mark
    // remain. At 4 the mark would leave no room for text, so the message is cut plainly. A limit
    // equal to or above the 20 letters changes nothing.
    const Case cases[] = {
        {10, L"abcdef ..."},
        {5, L"a ..."},
        {4, L"abcd"},
        {0, L""},
        {20, L"abcdefghijklmnopqrst"},
        {25, L"abcdefghijklmnopqrst"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since truncation changes the record itself.
        auto record = LogRecord::Create(logging::Minimal, L"abcdefghijklmnopqrst");
        record.TruncateMessage(c.n);
        EXPECT_EQ(record.Message(), StringView(c.expected)) << c.n;
    }
}

TEST(LogRecordTest, EmptyRecordsIgnoreSettersAndAnswerNeutrally) {
    // The level Off yields no body, so the setters below have nothing to write to and must do
    // nothing rather than fail.
    LogRecord record(logging::Off);
    ASSERT_TRUE(record.IsEmpty());
    record.SetMessage(L"x");
    record.SetMessageType(Error);
    record.SetFatalError();
    record.SetExecPeriod({5, 0});
    EXPECT_EQ(record.Message(), StringView());
    EXPECT_EQ(record.MessageType(), 0);
    EXPECT_FALSE(record.IsFatalError());
    EXPECT_FALSE(record.ExecPeriod());
    EXPECT_FALSE(record.GetGlobalContext());
    EXPECT_FALSE(record.GetThreadContext());
    EXPECT_TRUE(record.Clone().IsEmpty());
}

TEST(LogRecordTest, CloneCopiesTextsAndSharesContexts) {
    auto record = LogRecord::Create(logging::Minimal, L"a fairly long original message");
    record.SetUserMessage(L"for the user");
    record.SetMessageType(Error);
    record.SetResponseStatus(404);
    record.SetExecPeriod({15, 3});
    record.SetFatalError();
    record.SetLogRecordType(36);

    LogRecord copy = record.Clone();
    // Changed after the copy was taken: if the two shared their text, the copy would now read
    // "changed".
    record.SetMessage(L"changed");
    EXPECT_EQ(copy.Message(), StringView(L"a fairly long original message"));
    EXPECT_EQ(copy.UserMessage(), StringView(L"for the user"));
    EXPECT_EQ(copy.MessageType(), Error);
    EXPECT_EQ(copy.ResponseStatus(), std::optional<short>(404));
    EXPECT_EQ(copy.ExecPeriod(), std::optional<LogDuration>(LogDuration{15, 3}));
    EXPECT_TRUE(copy.IsFatalError());
    EXPECT_EQ(copy.LogRecordType(), 36);
    // The copy keeps the original stamp; a clone that took the time anew would have a later tick.
    EXPECT_EQ(copy.Timestamp().tick, record.Timestamp().tick);
    EXPECT_EQ(copy.GetThreadContext(), record.GetThreadContext());
    EXPECT_EQ(copy.GetGlobalContext(), record.GetGlobalContext());
}

TEST(LogRecordTest, ExecPeriodFromStartUsesTheRecordsOwnTimestamp) {
    LogTimestamp start = LogTimestamp::Now();
    LogTimestamp end = start;
    end.time = start.time;
    // Only the tick moves on, by 1000, while the date-time stays equal. The period must then be 0
    // milliseconds and 1000 ticks, which holds only if it is measured to the record's own stamp
    // and not to the current time.
    end.tick = start.tick + 1000;
    auto record = LogRecord::Create(logging::Minimal, end, L"done");
    record.SetExecPeriodFromStart(start);
    ASSERT_TRUE(record.ExecPeriod());
    EXPECT_EQ(record.ExecPeriod()->milliseconds, 0);
    EXPECT_EQ(record.ExecPeriod()->ticks, 1000);
}

TEST(LogRecordTest, StartAndFinishNotes) {
    auto journal = std::make_shared<Journal>();
    struct TypeSink : testing::RecordingSink {
        using RecordingSink::RecordingSink;
        void Send(LogRecord&& r) override {
            // Type and period are noted before the record is moved on to the base class, because
            // it may be left without a body afterwards.
            types.push_back(r.LogRecordType());
            periods.push_back(r.ExecPeriod());
            RecordingSink::Send(std::move(r));
        }
        std::vector<int> types;
        std::vector<std::optional<LogDuration>> periods;
    };
    auto sink = std::make_unique<TypeSink>(journal);
    // The pipeline takes ownership of the sink, so this plain pointer is good only while `scope`
    // keeps that pipeline in place.
    TypeSink* seen = sink.get();
    auto scope = Logger::Instance().SetThreadPipelineScoped(Pipeline(std::move(sink)),
                                                            ThreadPipelineFilter());
    LogStartMsg(logging::Minimal, L"starting");
    // The number is the period in milliseconds and gives {1500, 0}, with no ticks. The next call
    // passes none, and its record has no period at all, which differs from a period of zero.
    LogFinishMsg(logging::Minimal, L"finished", 1500);
    LogFinishMsg(logging::Minimal, L"finished again");
    // Level 3 is above the default configured level: no record.
    LogStartMsg(L"not shown");

    EXPECT_EQ(journal->Messages(),
              (std::vector<std::wstring>{L"starting", L"finished", L"finished again"}));
    // Start notes carry type 36 and finish notes 37, whether or not a period was given.
    EXPECT_EQ(seen->types, (std::vector<int>{36, 37, 37}));
    EXPECT_FALSE(seen->periods[0]);
    EXPECT_EQ(seen->periods[1], std::optional<LogDuration>(LogDuration{1500, 0}));
    EXPECT_FALSE(seen->periods[2]);
}

TEST(LogRecordTest, AfterShutdownOnlyCreateEmptyMakesBodies) {
    // Runs in a child process, so the shutdown does not reach the other tests. The verdict travels
    // back as the exit code, 0 only if every condition holds, and `_Exit` ends the child without
    // running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            Shutdown();
            const bool ok = IsShutdown() && LogRecord(logging::Minimal).IsEmpty() &&
                            LogRecord::Create(logging::Minimal, L"x").IsEmpty() &&
                            !LogRecord::CheckLevel(logging::Minimal) &&
                            !LogRecord::CreateEmpty().IsEmpty() &&
                            !LogRecord::CreateEmpty().GetThreadContext();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovra::log
