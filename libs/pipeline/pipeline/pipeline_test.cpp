/*
 * Drives a five-stage pipeline through scripted moves and compares what happened with what was
 * expected. Each stage writes its do and undo calls to a shared journal and then follows its
 * script, or moves on when it has none. A test sets the scripts, starts the pipeline and usually
 * runs the queue until the stages have ended or wait; then it checks the journal, the visited
 * list, the invoker or the captured log. Scripts have to be in place before the start, since stage
 * 0 runs inside Start itself.
 */
#include "libs/pipeline/pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/pipeline/pipeline/co_awaiter.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using pipeline::MakeStageDo;
using pipeline::MakeStageUndo;
using pipeline::Pipeline;
using pipeline::PipelineView;
using pipeline::Stage;
using pipeline::StageReference;
using testing::LogCapture;
using testing::PipelineTestContext;

using Lines = std::vector<std::string>;
// What a stage does on its n-th entry (from 1); an empty script moves to the next stage.
using Script = std::function<void(int entry, const PipelineView&)>;

// One per pipeline, shared by its steps, so that the entries give the order across stages. The
// steps keep a bare pointer to it, so it has to outlive them.
struct Journal {
    Lines entries;
};

// The number makes every step a type of its own, which is what a StageReference needs to name one
// position.
template <int I>
struct Step {
    Journal* journal;
    Script script;
    // Not reset by the undo-function, so a stage entered again after a rollback sees 2.
    int entries = 0;
};
// Belongs to no pipeline here, for references that cannot be resolved.
struct Absent {};

template <int I>
Stage<Step<I>> MakeStep(Journal& journal) {
    return Stage<Step<I>>(std::make_unique<Step<I>>(Step<I>{&journal, nullptr}),
                          MakeStageDo([](Step<I>& s, const PipelineView& view) {
                              // Written before the script runs, so a stage that throws or waits is
                              // in the journal too.
                              s.journal->entries.push_back("do " + std::to_string(I));
                              ++s.entries;
                              if (s.script) {
                                  s.script(s.entries, view);
                              } else {
                                  view.pipeline->Next();
                              }
                          }),
                          MakeStageUndo([](Step<I>& s) {
                              s.journal->entries.push_back("undo " + std::to_string(I));
                          }));
}

template <int I>
Script MoveTo() {
    return
        [](int, const PipelineView& view) { view.pipeline->MoveTo(StageReference::To<Step<I>>()); };
}
// Moves on the first entry, closes on later ones.
Script FirstThen(Script first) {
    // Stops a rollback from looping: when stage 3 moves back to 0, the second entry of stage 0
    // closes instead of running forward to stage 3 again.
    return [first](int entry, const PipelineView& view) {
        if (entry == 1) {
            first(entry, view);
        } else {
            view.pipeline->Close();
        }
    };
}
Script Close() {
    return [](int, const PipelineView& view) { view.pipeline->Close(); };
}

using TestPipeline = Pipeline<PipelineExecutionCoroutinePolicy, Stage<Step<0>>, Stage<Step<1>>,
                              Stage<Step<2>>, Stage<Step<3>>, Stage<Step<4>>>;

struct Ping {
    int value;
};

// The order of the members matters: the policy needs the test context and the pipeline needs the
// policy, so they are built in this sequence and destroyed in the reverse one, after the
// destructor body.
class PipelineTest : public ::testing::Test {
protected:
    PipelineTestContext test;
    Journal journal;
    PipelineExecutionCoroutinePolicy policy{test.context, L"Co "};
    TestPipeline pipeline{
        L"TestPipeline", policy,
        std::make_tuple(MakeStep<0>(journal), MakeStep<1>(journal), MakeStep<2>(journal),
                        MakeStep<3>(journal), MakeStep<4>(journal))};

    // Stage frames refer to the pipeline: the owner stops the invoker first.
    ~PipelineTest() override { policy.invoker.Stop(); }

    void SetScripts(const std::array<Script, 5>& scripts) {
        pipeline.Get<0>().object->script = scripts[0];
        pipeline.Get<1>().object->script = scripts[1];
        pipeline.Get<2>().object->script = scripts[2];
        pipeline.Get<3>().object->script = scripts[3];
        pipeline.Get<4>().object->script = scripts[4];
    }
    void Run() {
        pipeline.Start();
        test.RunQueue();
    }
};

// Each row gives the scripts, then the journal and the visited list they lead to. The visited list
// holds entered stages that were not undone, in order of entry, so the row that skips stage 2 and
// comes back to it ends with 0, 1, 3, 2.
TEST_F(PipelineTest, MovesAndRollbacks) {
    struct Case {
        const char* name;
        std::array<Script, 5> scripts;
        Lines entries;
        std::list<uint64_t> visited;
        // How many times the end task runs, counted by its log line.
        std::size_t ends = 1;
    };
    const Case cases[] = {
        {"straight through", {}, {"do 0", "do 1", "do 2", "do 3", "do 4"}, {0, 1, 2, 3, 4}},
        {"back to the first stage undoes newest first",
         {FirstThen([](int, const PipelineView& v) { v.pipeline->Next(); }), nullptr, nullptr,
          MoveTo<0>(), nullptr},
         {"do 0", "do 1", "do 2", "do 3", "undo 3", "undo 2", "undo 1", "undo 0", "do 0"},
         {0}},
        {"to the current stage undoes only it",
         {nullptr, nullptr, FirstThen(MoveTo<2>()), nullptr, nullptr},
         {"do 0", "do 1", "do 2", "undo 2", "do 2"},
         {0, 1, 2}},
        {"a skipped stage rolls nothing back",
         {nullptr, MoveTo<3>(), Close(), MoveTo<2>(), nullptr},
         {"do 0", "do 1", "do 3", "do 2"},
         {0, 1, 3, 2}},
        {"a second request is dropped",
         {nullptr,
          [](int, const PipelineView& v) {
              v.pipeline->Next();
              // Dropped, because Next has already set the moving flag; stage 4 stays out of the
              // journal.
              v.pipeline->MoveTo(StageReference::To<Step<4>>());
          },
          Close(), nullptr, nullptr},
         {"do 0", "do 1", "do 2"},
         {0, 1, 2}},
        {"a stage that throws closes without undoing",
         {nullptr, [](int, const PipelineView&) { throw std::runtime_error("stage broke"); },
          nullptr, nullptr, nullptr},
         {"do 0", "do 1"},
         {0, 1}},
        {"a stage that moves and then throws: the move runs, then the end",
         {nullptr,
          [](int, const PipelineView& v) {
              v.pipeline->Next();
              // The queue now holds the move to 2 and then the end. Stage 2 queues its move to 3
              // behind that end, the end clears the moving flag but leaves the queue alone, and so
              // stages 3 and 4 still run; Next from stage 4 queues the second end.
              throw std::runtime_error("late failure");
          },
          nullptr, nullptr, nullptr},
         // The end of the throwing stage runs between the entered stage and its own move.
         {"do 0", "do 1", "do 2", "do 3", "do 4"},
         {0, 1, 2, 3, 4},
         2},
        {"a stage that returns without a move closes",
         {nullptr, [](int, const PipelineView&) {}, nullptr, nullptr, nullptr},
         {"do 0", "do 1"},
         {0, 1}},
        {"a move to an absent stage type is no move",
         {[](int, const PipelineView& v) { v.pipeline->MoveTo(StageReference::To<Absent>()); },
          nullptr, nullptr, nullptr, nullptr},
         {"do 0"},
         {0}},
    };
    for (const Case& c : cases) {
        // These hide the fixture's members, so each row starts with an empty journal, queue and
        // visited list.
        PipelineTestContext test;
        Journal journal;
        PipelineExecutionCoroutinePolicy policy{test.context, L"Co "};
        TestPipeline p{
            L"TestPipeline", policy,
            std::make_tuple(MakeStep<0>(journal), MakeStep<1>(journal), MakeStep<2>(journal),
                            MakeStep<3>(journal), MakeStep<4>(journal))};
        p.Get<0>().object->script = c.scripts[0];
        p.Get<1>().object->script = c.scripts[1];
        p.Get<2>().object->script = c.scripts[2];
        p.Get<3>().object->script = c.scripts[3];
        p.Get<4>().object->script = c.scripts[4];
        LogCapture capture;
        p.Start();
        test.RunQueue();
        EXPECT_EQ(journal.entries, c.entries) << c.name;
        EXPECT_EQ(p.Visited(), c.visited) << c.name;
        // The end task clears the flag and stops the invoker, so both checks hold after failures
        // as well.
        EXPECT_FALSE(p.Moving()) << c.name;
        EXPECT_FALSE(policy.invoker.HoldsCoroutine()) << c.name;
        EXPECT_EQ(capture.LinesWith("TestPipeline - END!").size(), c.ends) << c.name;
    }
}

TEST_F(PipelineTest, TellsTheOwnerWhenAnExceptionClosedIt) {
    // The error handler and the last stage never run on that path, so only this hook can
    // end the run.
    int calls = 0;
    pipeline.SetExceptionHandler([&calls] { ++calls; });
    SetScripts({nullptr, nullptr, [](int, const PipelineView&) { throw std::runtime_error("x"); },
                nullptr, nullptr});
    Run();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(journal.entries, (Lines{"do 0", "do 1", "do 2"}));

    // The counterpart: a pipeline that runs past its last stage ends without calling the hook.
    PipelineTestContext quiet;
    Journal other;
    PipelineExecutionCoroutinePolicy otherPolicy{quiet.context, L"Co "};
    TestPipeline fine{L"Fine", otherPolicy,
                      std::make_tuple(MakeStep<0>(other), MakeStep<1>(other), MakeStep<2>(other),
                                      MakeStep<3>(other), MakeStep<4>(other))};
    int fineCalls = 0;
    fine.SetExceptionHandler([&fineCalls] { ++fineCalls; });
    fine.Start();
    quiet.RunQueue();
    EXPECT_EQ(fineCalls, 0);
}

// The expected lines are a selection: others may stand between them, but their order counts. The
// rollback row names the undo of 2 and 0 and passes over that of 1.
TEST_F(PipelineTest, LogsTheRollbackAndTheFailures) {
    struct Case {
        const char* name;
        std::array<Script, 5> scripts;
        Lines expected;
    };
    const Case cases[] = {
        {"rollback",
         {FirstThen([](int, const PipelineView& v) { v.pipeline->Next(); }), nullptr, MoveTo<0>(),
          nullptr, nullptr},
         {"TestPipeline - Rollback 2 -> 0",
          "TestPipeline - Undo stage 2: [ovra::zenkard::(anonymous namespace)::Step<2>]",
          "TestPipeline - Undo stage 0: [ovra::zenkard::(anonymous namespace)::Step<0>]"}},
        {"past the last stage",
         {},
         {"TestPipeline - move to stage 5", "TestPipeline - pipeline close"}},
        {"second request",
         {[](int, const PipelineView& v) {
              v.pipeline->Next();
              // The current stage is still 0 until the queue runs, so this asks for stage 1 again
              // and the warning names 1, not 2.
              v.pipeline->Next();
          },
          Close(), nullptr, nullptr, nullptr},
         {"TestPipeline - NOT moving to stage 1, in a process of moving already!"}},
        {"no move",
         {[](int, const PipelineView&) {}, nullptr, nullptr, nullptr, nullptr},
         {"TestPipeline - Exception on stage 0: [ovra::zenkard::(anonymous namespace)::Step<0>] "
          "Stage must explicitly move to next or call exit"}},
        {"absent type",
         {[](int, const PipelineView& v) { v.pipeline->MoveTo(StageReference::To<Absent>()); },
          nullptr, nullptr, nullptr, nullptr},
         {"TestPipeline - Unable to move get stage index from stage reference"}},
    };
    for (const Case& c : cases) {
        PipelineTestContext test;
        Journal journal;
        PipelineExecutionCoroutinePolicy policy{test.context, L"Co "};
        TestPipeline p{
            L"TestPipeline", policy,
            std::make_tuple(MakeStep<0>(journal), MakeStep<1>(journal), MakeStep<2>(journal),
                            MakeStep<3>(journal), MakeStep<4>(journal))};
        p.Get<0>().object->script = c.scripts[0];
        p.Get<1>().object->script = c.scripts[1];
        p.Get<2>().object->script = c.scripts[2];
        p.Get<3>().object->script = c.scripts[3];
        p.Get<4>().object->script = c.scripts[4];
        LogCapture capture;
        p.Start();
        test.RunQueue();
        const Lines messages = testing::MessagesFrom(capture, "TestPipeline - ");
        // Kept across the expected lines, so each search goes on from the last match and a line
        // out of order is reported missing.
        std::size_t at = 0;
        for (const std::string& line : c.expected) {
            while (at < messages.size() && messages[at] != line) ++at;
            EXPECT_LT(at, messages.size()) << c.name << ": " << line;
        }
    }
}

TEST_F(PipelineTest, StepLogOrder) {
    SetScripts({nullptr, Close(), nullptr, nullptr, nullptr});
    LogCapture capture;
    Run();
    Lines messages;
    for (const std::string& line : capture.Lines()) {
        for (const char* marker : {"Start pipeline", "TestPipeline - ", "Co : "}) {
            const auto at = line.find(marker);
            if (at != std::string::npos) {
                messages.push_back(line.substr(at));
                break;
            }
        }
    }
    const std::string stage0 = "[ovra::zenkard::(anonymous namespace)::Step<0>]";
    const std::string stage1 = "[ovra::zenkard::(anonymous namespace)::Step<1>]";
    // The move is requested between CO_START and CO_RETURN, inside the coroutine, but stage 1 is
    // entered only after the old coroutine has stopped.
    const Lines expected = {"Start pipeline TestPipeline",
                            "TestPipeline - Start stage 0: " + stage0,
                            "Co : STARTING COROUTINE...",
                            "Co : CO_START",
                            "TestPipeline - move to stage 1",
                            "Co : CO_RETURN",
                            "Co : STOPPING COROUTINE...",
                            "Co : COROUTINE HAS STOPPED",
                            "TestPipeline - Next stage 0 -> 1 " + stage1,
                            "TestPipeline - Start stage 1: " + stage1,
                            "Co : STARTING COROUTINE...",
                            "Co : CO_START"};
    // Guards the iterator arithmetic below, which would run past the end of a shorter log. Lines
    // after the expected ones are not compared.
    ASSERT_GE(messages.size(), expected.size());
    EXPECT_EQ(Lines(messages.begin(), messages.begin() + expected.size()), expected);
}

TEST_F(PipelineTest, StartEntersStageZeroWithoutTheQueue) {
    pipeline.Start();
    EXPECT_EQ(journal.entries, Lines{"do 0"});
    // Stage 0 has asked for its move, but the queue has not been run, so stage 1 is not entered.
    EXPECT_TRUE(pipeline.Moving());
}

TEST_F(PipelineTest, AcceptsMovesAfterTheEnd) {
    SetScripts({nullptr, Close(), Close(), nullptr, nullptr});
    Run();
    EXPECT_EQ(pipeline.Current(), 1u);
    // The end left the current stage at 1 and cleared the moving flag, so this is a normal move to
    // stage 2, whose Close ends the pipeline a second time.
    pipeline.Next();
    test.RunQueue();
    EXPECT_EQ(journal.entries, (Lines{"do 0", "do 1", "do 2"}));
}

TEST_F(PipelineTest, WaitingStageResumesOnItsEventAndCloseStopsAWaitingStage) {
    std::vector<int> received;
    SetScripts({nullptr,
                [&](int, const PipelineView& v) {
                    EventCoAwaiter<Ping> awaiter(test.context);
                    received.push_back(awaiter.Await().value);
                    v.pipeline->Next();
                },
                [&](int, const PipelineView& v) {
                    EventCoAwaiter<Ping> awaiter(test.context);
                    // The end is queued before the wait starts, so the coroutine is stopped while
                    // suspended and the push_back below is not reached.
                    v.pipeline->Close();
                    received.push_back(awaiter.Await().value);
                },
                nullptr, nullptr});
    // Returns with stage 1 suspended: the queue is empty and no move was requested.
    Run();
    EXPECT_EQ(journal.entries, (Lines{"do 0", "do 1"}));
    EXPECT_TRUE(policy.invoker.HoldsCoroutine());

    // Queued, so RunQueue delivers it, resumes stage 1 and runs the move and the end that follow.
    test.context.GetEventQueuer().Emit<Ping>(5);
    test.RunQueue();
    EXPECT_EQ(received, std::vector<int>{5});
    EXPECT_EQ(journal.entries, (Lines{"do 0", "do 1", "do 2"}));
    EXPECT_FALSE(policy.invoker.HoldsCoroutine());  // stopped by the end while waiting

    test.shell.eventSystem.Emit<Ping>(6);  // reaches nobody
    EXPECT_EQ(received, std::vector<int>{5});
}

}  // namespace
}  // namespace ovra::zenkard
