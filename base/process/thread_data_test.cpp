/*
 * Registers callbacks that write to one journal, then checks which of them a ThreadData runs, on
 * which thread, in what order and how often. The static registrations serve all the tests. Taking
 * the journal also empties it, so a check sees only the entries made since the last take.
 */
#include "base/process/thread_data.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process.h"
#include "base/process/thread_initializer.h"

namespace ovra {
namespace {

// What the registered callbacks did, on any thread.
std::mutex journalLock;
std::vector<std::string> journal;
thread_local std::string threadTag = "none";
bool failNextInit = false;

void Note(const std::string& entry) {
    std::lock_guard lock(journalLock);
    journal.push_back(entry);
}

std::vector<std::string> TakeJournal() {
    std::lock_guard lock(journalLock);
    return std::exchange(journal, {});
}

// Two registrations, to see the order; the first carries the creator's tag over.
const ThreadInitializer::Registrator first(
    [] {
        // Runs inside the ThreadData constructor, on the creating thread, so the creator's tag is
        // copied here. Read inside the returned action, it would be the new thread's own "none".
        std::string tag = threadTag;
        return std::function<void()>([tag] {
            // Thrown before the tag is set and the note made, so a failing run leaves no entry.
            if (failNextInit) throw std::runtime_error("init failed");
            threadTag = tag;
            Note("init 1");
        });
    },
    [] { return std::function<void()>([] { Note("deinit 1"); }); });
const ThreadInitializer::Registrator second(
    [] { return std::function<void()>([] { Note("init 2"); }); },
    [] { return std::function<void()>([] { Note("deinit 2"); }); });
// An empty de-initialiser factory is not registered at all.
const ThreadInitializer::Registrator initOnly(
    [] { return std::function<void()>([] { Note("init 3"); }); }, nullptr);

class ThreadDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        TakeJournal();
        threadTag = "creator";
        failNextInit = false;
    }
};

TEST_F(ThreadDataTest, CapturesTheCreatorThreadId) {
    ThreadData data;
    EXPECT_EQ(data.CreatorThreadId(), Process::CurrentProcessTid());
}

TEST_F(ThreadDataTest, OnItsCreatorWithoutForceNothingRuns) {
    ThreadData data;
    { ThreadDataUse use = data.PrepareThreadIfNeeded(false); }
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{});
}

TEST_F(ThreadDataTest, ForcedOnItsCreatorRunsInitNowAndDeinitAtScopeEnd) {
    ThreadData data;
    {
        ThreadDataUse use = data.PrepareThreadIfNeeded(true);
        EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"init 1", "init 2", "init 3"}));
    }
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"deinit 1", "deinit 2"}));
}

TEST_F(ThreadDataTest, OnAnotherThreadRunsBothInRegistrationOrderAndCarriesTheCreatorsState) {
    ThreadData data;
    std::string tagSeen;
    // `use` ends with the lambda, so the deinit notes are written before join returns and the
    // journal is complete when it is compared.
    std::thread([&] {
        ThreadDataUse use = data.PrepareThreadIfNeeded(false);
        tagSeen = threadTag;
    }).join();
    EXPECT_EQ(tagSeen, "creator");
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"init 1", "init 2", "init 3", "deinit 1", "deinit 2"}));
}

TEST_F(ThreadDataTest, OnlyTheFirstPreparationHandsOutTheDeinitCallbacks) {
    ThreadData data;
    { ThreadDataUse use = data.PrepareThreadIfNeeded(true); }
    // Drops the five entries of the first round, deinit included, so the next check shows the
    // second round alone.
    TakeJournal();
    { ThreadDataUse use = data.PrepareThreadIfNeeded(true); }
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"init 1", "init 2", "init 3"}));
}

TEST_F(ThreadDataTest, OnlyTheDestinationOfAMoveRunsTheDeinitCallbacks) {
    ThreadData data;
    ThreadDataUse use = data.PrepareThreadIfNeeded(true);
    TakeJournal();
    {
        // The move clears `run_` in `use`: the end of the inner scope gives both deinit entries,
        // and `use` itself runs nothing when the test ends.
        ThreadDataUse moved(std::move(use));
        EXPECT_EQ(TakeJournal(), std::vector<std::string>{});
    }
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"deinit 1", "deinit 2"}));
}

TEST_F(ThreadDataTest, AFailingInitStopsTheRunAndKeepsTheDeinitCallbacks) {
    ThreadData data;
    failNextInit = true;
    // The first action throws, which leaves PrepareThreadIfNeeded before `deinit_` is moved out;
    // the second call below therefore still has both callbacks to hand over.
    EXPECT_THROW(data.PrepareThreadIfNeeded(true), std::runtime_error);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{});
    failNextInit = false;
    { ThreadDataUse use = data.PrepareThreadIfNeeded(true); }
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"init 1", "init 2", "init 3", "deinit 1", "deinit 2"}));
}

TEST(ThreadDataUseDeathTest, AThrowingDeinitEndsTheProcess) {
    // The statement runs in a child process, so std::terminate ends that one and not the test
    // program. The exception never gets past the destructor of `use`, which catches it and
    // terminates.
    EXPECT_DEATH(
        {
            std::vector<std::function<void()>> deinit{[] { throw std::runtime_error("no"); }};
            ThreadDataUse use(true, std::move(deinit));
        },
        "");
}

}  // namespace
}  // namespace ovra
