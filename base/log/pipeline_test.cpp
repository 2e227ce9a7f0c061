/*
 * Checks how records travel through pipelines, nested pipelines and stream sinks. The pipeline
 * cases give each recording sink a journal, send through the pipeline and then read from the
 * journal what arrived, whether it came by move, and how often the sink was flushed or destroyed.
 * The test holds its own pointer to the journal, so it stays readable after the sink is gone.
 * Output cases compare the captured stream instead, and cases that change the default formatter or
 * the environment put the old value back, because both belong to the whole process.
 */
#include "base/log/pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log/std_stream_sink.h"
#include "base/log/test_sinks.h"
#include "base/text/exception.h"

namespace ovra::log {
namespace {

using testing::Journal;
using testing::MakeRecord;
using testing::MakeRecorder;

// Accepts only what its flag says; records how each record arrived.
class GateSink : public testing::RecordingSink {
public:
    GateSink(std::shared_ptr<Journal> journal, bool accepts)
        : RecordingSink(std::move(journal)), accepts_(accepts) {}
    bool Check(const LogRecord&) const override { return accepts_; }

private:
    bool accepts_;
};

// Fails in both forms of Send and in Flush, with another exception type on the move path than on
// the const one.
class ThrowingSink : public Sink {
public:
    void Send(const LogRecord&) override { throw std::runtime_error("send failed"); }
    void Send(LogRecord&&) override { throw Exception(L"send failed"); }
    void Flush() override { throw std::runtime_error("flush failed"); }
};

TEST(PipelineTest, AcceptingSinksGetTheRecordTheLastOneByMove) {
    auto a = std::make_shared<Journal>(), b = std::make_shared<Journal>(),
         c = std::make_shared<Journal>();
    Pipeline pipeline;
    pipeline.PushBack(std::make_unique<GateSink>(a, true));
    pipeline.PushBack(std::make_unique<GateSink>(b, false));
    pipeline.PushBack(std::make_unique<GateSink>(c, true));

    LogRecord record = MakeRecord(L"fan out");
    // std::move is only a cast; the record is emptied by the sink that takes it, which is why it
    // can be examined afterwards.
    pipeline.Send(std::move(record));

    ASSERT_EQ(a->Count(), 1u);
    EXPECT_FALSE(a->Snapshot()[0].byMove);
    EXPECT_EQ(b->Count(), 0u);
    ASSERT_EQ(c->Count(), 1u);
    EXPECT_TRUE(c->Snapshot()[0].byMove);
    EXPECT_EQ(c->Snapshot()[0].message, L"fan out");
    // The last sink took the body over.
    EXPECT_TRUE(record.IsEmpty());
}

TEST(PipelineTest, NoAcceptingSinkLeavesTheRecordAlone) {
    auto j = std::make_shared<Journal>();
    // A single sink takes the shortcut in Pipeline::Send, where a refusal returns before anything
    // is moved.
    Pipeline pipeline(std::make_unique<GateSink>(j, false));
    LogRecord record = MakeRecord(L"kept");
    pipeline.Send(std::move(record));
    EXPECT_EQ(j->Count(), 0u);
    EXPECT_EQ(record.Message(), StringView(L"kept"));
}

TEST(PipelineTest, ManySinksDeliverAsFewDo) {
    // The counts sit on both sides of each branch in Pipeline::Send: 1 takes the shortcut, 10 just
    // fills the array on the stack, 11 is the first to need the heap, and 25 lies well beyond it.
    for (const int count : {1, 10, 11, 25}) {
        std::vector<std::shared_ptr<Journal>> journals;
        Pipeline pipeline;
        for (int i = 0; i < count; ++i) {
            journals.push_back(std::make_shared<Journal>());
            // Every third sink refuses.
            pipeline.PushBack(std::make_unique<GateSink>(journals.back(), i % 3 != 1));
        }
        pipeline.Send(MakeRecord(L"x"));
        // The move belongs to the last accepting sink, not the last in the list: with 11 sinks
        // index 10 refuses (10 % 3 is 1), so index 9 gets it.
        int lastAccepting = -1;
        for (int i = 0; i < count; ++i)
            if (i % 3 != 1) lastAccepting = i;
        for (int i = 0; i < count; ++i) {
            const auto got = journals[i]->Snapshot();
            if (i % 3 == 1) {
                EXPECT_TRUE(got.empty()) << count << " " << i;
            } else {
                ASSERT_EQ(got.size(), 1u) << count << " " << i;
                EXPECT_EQ(got[0].byMove, i == lastAccepting) << count << " " << i;
            }
        }
    }
}

TEST(PipelineTest, AThrowingSinkDoesNotStopTheOthers) {
    auto before = std::make_shared<Journal>(), after = std::make_shared<Journal>();
    Pipeline pipeline;
    pipeline.PushBack(MakeRecorder(before));
    // Standing in the middle, this sink is meant to fail on the const reference, while the one
    // added at the end is meant to fail on the move, so that both handlers of the fan-out are
    // needed.
    pipeline.PushBack(std::make_unique<ThrowingSink>());
    pipeline.PushBack(MakeRecorder(after));
    pipeline.PushBack(std::make_unique<ThrowingSink>());

    EXPECT_NO_THROW(pipeline.Send(MakeRecord(L"one")));
    EXPECT_NO_THROW(pipeline.Flush());
    EXPECT_EQ(before->Messages(), std::vector<std::wstring>{L"one"});
    EXPECT_EQ(after->Messages(), std::vector<std::wstring>{L"one"});
    // Read while the pipeline still lives, as its destructor would flush a second time.
    EXPECT_EQ(after->flushes.load(), 1);
}

TEST(PipelineTest, EmptyRecordsAreIgnoredAlsoThroughPipelineSink) {
    auto j = std::make_shared<Journal>();
    auto inner = std::make_shared<Pipeline>(MakeRecorder(j));
    PipelineSink nested(inner);
    // Both routes end in the same inner pipeline, so one journal covers them.
    Pipeline outer(std::make_unique<PipelineSink>(inner));

    LogRecord empty;
    outer.Send(std::move(empty));
    nested.Send(LogRecord());
    const LogRecord constEmpty;
    // A const argument selects the cloning overload, which returns on an empty record before it
    // clones.
    nested.Send(constEmpty);
    EXPECT_EQ(j->Count(), 0u);

    // A const record reaches the nested pipeline as a clone; the original stays.
    const LogRecord kept = MakeRecord(L"shared");
    nested.Send(kept);
    EXPECT_EQ(j->Messages(), std::vector<std::wstring>{L"shared"});
    EXPECT_EQ(kept.Message(), StringView(L"shared"));
}

TEST(PipelineTest, EmptySinkPointersAreSkipped) {
    auto j = std::make_shared<Journal>();
    Pipeline pipeline;
    pipeline.PushBack(nullptr);
    pipeline.PushFront(nullptr);
    EXPECT_TRUE(pipeline.Empty());

    // The constructors go through PushBack too, so the null first argument takes up no place and
    // the size is 1.
    Pipeline pair(nullptr, MakeRecorder(j));
    EXPECT_EQ(pair.Size(), 1u);
    pair.PushFront(MakeRecorder(j));
    EXPECT_EQ(pair.Size(), 2u);
}

TEST(PipelineTest, MoveAssignmentFlushesAndDestroysTheOldSinks) {
    auto old = std::make_shared<Journal>(), fresh = std::make_shared<Journal>();
    Pipeline target(MakeRecorder(old));
    Pipeline source(MakeRecorder(fresh));

    // The target's list is already empty when the lists are swapped, so the source receives an
    // empty one and not the old sinks.
    target = std::move(source);
    EXPECT_EQ(old->flushes.load(), 1);
    EXPECT_EQ(old->destroyed.load(), 1);
    EXPECT_TRUE(source.Empty());

    target.Send(MakeRecord(L"after"));
    EXPECT_EQ(fresh->Messages(), std::vector<std::wstring>{L"after"});
    EXPECT_EQ(old->Count(), 0u);
}

TEST(PipelineTest, DestructionFlushesEverySink) {
    auto a = std::make_shared<Journal>(), b = std::make_shared<Journal>();
    { Pipeline pipeline(MakeRecorder(a), MakeRecorder(b)); }
    EXPECT_EQ(a->flushes.load(), 1);
    EXPECT_EQ(b->flushes.load(), 1);
    EXPECT_EQ(a->destroyed.load() + b->destroyed.load(), 2);
}

TEST(FilteredSinkTest, MaskSelectsMessageTypes) {
    struct Case {
        int64_t mask;
        std::vector<int> accepted;  // of the types -1 to 6
    };
    // A mask has one bit per type: 4 is bit 2 and lets through type 2, and 7 is bits 0 to 2. Type
    // -1 has no bit of its own; the mask -1 accepts it, while 7 refuses it.
    const Case cases[] = {
        {4, {2}}, {7, {0, 1, 2}}, {-1, {-1, 0, 1, 2, 3, 4, 5, 6}}, {0, {}}, {1 << 5, {5}},
    };
    auto j = std::make_shared<Journal>();
    for (const Case& c : cases) {
        testing::RecordingSink sink(j, c.mask);
        std::vector<int> accepted;
        for (int type = -1; type <= 6; ++type) {
            if (sink.Check(MakeRecord(L"t", type))) accepted.push_back(type);
        }
        EXPECT_EQ(accepted, c.accepted) << c.mask;
    }
}

TEST(PipelineSinkTest, MovingGivesTheNewSinkEveryTypeAndAssignmentKeepsItsMask) {
    auto j = std::make_shared<Journal>();
    PipelineSink source(Pipeline(MakeRecorder(j)));
    source.messageTypeMask = 4;

    PipelineSink moved(std::move(source));
    EXPECT_EQ(moved.messageTypeMask, -1);
    // Moving the shared pointer leaves the source without a pipeline, so a later Send or Flush on
    // it does nothing.
    EXPECT_EQ(source.GetPipeline(), nullptr);

    PipelineSink target;
    target.messageTypeMask = 2;
    target = std::move(moved);
    EXPECT_EQ(target.messageTypeMask, 2);
    // PipelineSink::Send does not consult the mask; an enclosing pipeline does that through Check.
    // Called directly like this, the sink passes the record on whatever its type.
    target.Send(MakeRecord(L"through"));
    EXPECT_EQ(j->Messages(), std::vector<std::wstring>{L"through"});
}

TEST(StdStreamSinkTest, RejectsAnUnknownStream) {
    try {
        // The cast forces in a value that the constructor has to refuse; FAIL reports the case
        // where it returns normally.
        StdStreamSink sink(static_cast<StdStreamSink::Stream>(2));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The text says that the type of standard stream is not supported. It is compared whole,
        // so a change of wording must be made here as well.
        EXPECT_EQ(e.ErrorMessage(), L"Неподдерживаемый тип стандартного потока!");
    }
}

TEST(StdStreamSinkTest, WritesOneUtf8LinePerRecordWithItsFormatter) {
    StdStreamSink sink(StdStreamSink::StdOut);
    // The formatter writes no line end, yet the expected output has one after each record: the
    // sink adds it.
    sink.SetFormatter([](const Allocator<wchar_t>& out, const LogRecord& record) {
        ovra::detail::AppendText(out, L"<", 1);
        const StringView m = record.Message();
        ovra::detail::AppendText(out, m.data(), m.size());
        ovra::detail::AppendText(out, L">", 1);
    });
    ::testing::internal::CaptureStdout();
    sink.Send(MakeRecord(L"привет"));
    // 0xD800 is a lone surrogate, which UTF-8 cannot encode; the expected output has a question
    // mark in its place.
    sink.Send(MakeRecord(std::wstring(L"bad ") + static_cast<wchar_t>(0xD800)));
    // A line longer than the stack buffer moves to the heap intact.
    sink.Send(MakeRecord(std::wstring(3000, L'я')));
    const std::string out = ::testing::internal::GetCapturedStdout();

    std::string longLine = "<";
    // Each of these letters takes two bytes in UTF-8, so the line comes to 6003 bytes with its
    // brackets and line end.
    for (int i = 0; i < 3000; ++i) longLine += "я";
    longLine += ">\n";
    EXPECT_EQ(out, "<привет>\n<bad ?>\n" + longLine);
}

TEST(StdStreamSinkTest, WithoutAFormatterUsesTheCurrentDefault) {
    const auto saved = GetDefaultFormatter();
    SetDefaultFormatter([](const Allocator<wchar_t>& out, const LogRecord& record) {
        ovra::detail::AppendText(out, L"default:", 8);
        const StringView m = record.Message();
        ovra::detail::AppendText(out, m.data(), m.size());
    });
    // The sink is built while the test's formatter is the default. The second record, sent after
    // the old default is back, shows that the default is looked up at each Send and not fixed at
    // construction.
    StdStreamSink sink(StdStreamSink::StdErr);
    ::testing::internal::CaptureStderr();
    sink.Send(MakeRecord(L"x"));
    SetDefaultFormatter(saved);
    sink.Send(MakeRecord(L"y"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_THAT(err, ::testing::StartsWith("default:x\n"));
    // The first line is 10 characters long (8 for the prefix, 1 for the message, 1 for the line
    // end), so the second starts at offset 10. The assertion before this guarantees that substr
    // has that much to skip. Only the end of the second line is compared.
    EXPECT_THAT(err.substr(10), ::testing::EndsWith("\tINFO\ty\n"));
}

TEST(RedirectionTest, OnlyTheWordStdoutInAnyCaseRedirects) {
    struct Case {
        const char* value;  // null: unset
        bool redirects;
    };
    // Case is ignored but nothing is trimmed: a space on either side already prevents the
    // redirection.
    const Case cases[] = {
        {"stdout", true},   {"STDOUT", true},  {"StdOut", true}, {"stdout ", false},
        {" stdout", false}, {"stderr", false}, {"", false},      {nullptr, false},
        {"std\xFFout", false},  // not UTF-8: ignored, never thrown to the logger
    };
    const char* saved = std::getenv("OVRA_LOG_REDIRECT_TARGET");
    // Copied at once, because setenv and unsetenv may invalidate the pointer from getenv. From
    // here on the pointer only tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : cases) {
        if (c.value) {
            setenv("OVRA_LOG_REDIRECT_TARGET", c.value, 1);
        } else {
            unsetenv("OVRA_LOG_REDIRECT_TARGET");
        }
        // Created anew for each case, after the variable has its value, so no result carries over
        // from the case before.
        Redirection redirection;
        EXPECT_EQ(redirection.Target().has_value(), c.redirects) << (c.value ? c.value : "unset");
        auto sink = redirection.CreateSink(LogFormatter());
        EXPECT_EQ(sink != nullptr, c.redirects);
        if (sink) {
            EXPECT_EQ(sink->GetStream(), StdStreamSink::StdOut);
            EXPECT_EQ(sink->messageTypeMask, -1);
        }
    }
    // An unset variable and an empty one are different states, so the pointer decides here and not
    // the copied text.
    if (saved) {
        setenv("OVRA_LOG_REDIRECT_TARGET", savedValue.c_str(), 1);
    } else {
        unsetenv("OVRA_LOG_REDIRECT_TARGET");
    }
}

}  // namespace
}  // namespace ovra::log
