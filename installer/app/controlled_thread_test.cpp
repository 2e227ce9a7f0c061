/*
 * Drives ControlledThread with a policy that records its calls, and checks the order of those
 * calls together with the captured log lines. Policy calls come from the test's thread and from
 * the controlled one, so the record is guarded by a mutex. Tests wait for a recorded call or a
 * flag before going on, instead of relying on timing. Log lines of the body's end are checked only
 * after Stop or the destructor has joined the thread.
 */
#include "installer/app/controlled_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"

namespace ovra::zenkard::threading {
namespace {

using testing::LogCapture;

// Records the calls it receives; the main step is supplied by the test.
class RecordingPolicy : public IControlledThreadPolicy {
public:
    // By default the first main step finishes the run. A test that needs another step must set it
    // before Start, as the controlled thread reads it without a lock.
    std::function<bool()> mainStep = [] { return true; };

    void OnStart() override { Record("OnStart"); }
    void OnStopRequested(std::thread::id) override { Record("OnStopRequested"); }
    void OnStopped() override { Record("OnStopped"); }
    bool Initialize() override {
        Record("Initialize");
        return true;
    }
    // Leaves no record: a step that loops until Stop would add an unknown number of entries
    // between the calls being compared.
    bool ThreadMain() override { return mainStep(); }
    void OnException(const std::exception* error) override {
        Record(error ? std::string("OnException:") + error->what() : "OnException:null");
    }
    void OnExit() override { Record("OnExit"); }

    void Record(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        changed_.notify_all();
    }
    // Waits until `call` was recorded.
    void WaitFor(const std::string& call) {
        std::unique_lock lock(mutex_);
        // Looks through the whole list, so a call recorded before the wait began counts too. There
        // is no time limit: a call that never comes blocks the test.
        changed_.wait(lock, [&] {
            for (const std::string& c : calls_) {
                if (c == call) return true;
            }
            return false;
        });
    }
    std::vector<std::string> Calls() {
        // Returns a copy made under the lock, which the test can read while the thread goes on
        // recording.
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// The body's last line: written after the enabled flag is cleared.
const char kEnd[] = "[T] thread END";

TEST(ControlledThreadTest, StopBeforeStart) {
    auto policy = std::make_shared<RecordingPolicy>();
    ControlledThread thread(L"T", policy);
    LogCapture capture;
    thread.Stop();
    EXPECT_TRUE(capture.Has("[T] thread IS ALREADY STOPPED"));
    EXPECT_TRUE(
        capture.Has("[T] STATE BEFORE STOP: enabled=false, thread=null, "
                    "thread_joinable=null"));
    EXPECT_FALSE(thread.GetThreadId());
    // Without a thread, Stop returns before it reaches the policy.
    EXPECT_TRUE(policy->Calls().empty());
}

TEST(ControlledThreadTest, RunEndsByItselfAndRestarts) {
    auto policy = std::make_shared<RecordingPolicy>();
    LogCapture capture;
    ControlledThread thread(L"T", policy);
    thread.Start();
    // A Stop issued earlier could clear the flag before the first step, and Initialize would be
    // missing from the calls.
    policy->WaitFor("OnExit");
    thread.Stop();  // joins: the END line is written by then
    // Checks presence, not order: "START end" comes from the test's thread and may be written
    // before or after "RUN".
    for (const char* line : {"[T] thread START begin", "[T] thread START end (thread_id: ",
                             "[T] thread RUN", "[T] thread MAIN", "[T] thread SOFT EXIT", kEnd}) {
        EXPECT_TRUE(capture.Has(line)) << line;
    }
    EXPECT_FALSE(thread.IsEnabled());
    // OnExit precedes OnStopRequested because the run was over before Stop was called.
    EXPECT_EQ(policy->Calls(), (std::vector<std::string>{"OnStart", "Initialize", "OnExit",
                                                         "OnStopRequested", "OnStopped"}));
}

TEST(ControlledThreadTest, StartAfterTheRunEndedRestarts) {
    auto policy = std::make_shared<RecordingPolicy>();
    ControlledThread thread(L"T", policy);
    LogCapture capture;
    thread.Start();
    policy->WaitFor("OnExit");
    // The body clears the flag as its very last step.
    while (thread.IsEnabled()) std::this_thread::yield();
    const auto firstId = thread.GetThreadId();
    // The thread object is still there but the flag is cleared, so this takes the restart path.
    // Before the flag was cleared, the call would have done nothing.
    thread.Start();
    thread.Stop();
    EXPECT_TRUE(capture.Has("[T] STATE BEFORE START: enabled=false, thread="));
    EXPECT_TRUE(capture.Has("[T] thread RESTART begin"));
    EXPECT_TRUE(capture.Has("[T] thread RESTART end (thread_id: "));
    EXPECT_EQ(capture.LinesWith("[T] thread START begin").size(), 1u);
    EXPECT_EQ(capture.LinesWith(kEnd).size(), 2u);
    const auto calls = policy->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnStart"), 2);
    // The two ids are not compared, since the system may give a new thread the id of one already
    // joined.
    EXPECT_TRUE(firstId);
}

TEST(ControlledThreadTest, SecondStartWhileRunningOnlyLogsTheState) {
    auto policy = std::make_shared<RecordingPolicy>();
    std::mutex mutex;
    std::condition_variable cv;
    bool running = false;
    policy->mainStep = [&] {
        std::lock_guard lock(mutex);
        running = true;
        cv.notify_all();
        return false;  // keeps looping until stopped
    };
    // Declared after the locals that the step refers to, so it is destroyed, and its thread
    // joined, before they are.
    ControlledThread thread(L"T", policy);
    LogCapture capture;
    thread.Start();
    {
        std::unique_lock lock(mutex);
        // The condition also covers a step that ran before this wait began.
        cv.wait(lock, [&] { return running; });
    }
    thread.Start();
    EXPECT_EQ(capture.LinesWith("[T] thread START begin").size(), 1u);
    EXPECT_TRUE(capture.Has("[T] STATE BEFORE START: enabled=true, thread="));
    EXPECT_TRUE(thread.GetThreadId());

    thread.Stop();
    EXPECT_FALSE(thread.IsEnabled());
    EXPECT_FALSE(thread.GetThreadId());
    const auto calls = policy->Calls();
    // Guards the index arithmetic below, which would wrap around with fewer than three calls.
    ASSERT_GE(calls.size(), 3u);
    // Stop asks first; the step in progress returns, the loop ends normally, then the join.
    EXPECT_EQ(calls[calls.size() - 3], "OnStopRequested");
    EXPECT_EQ(calls[calls.size() - 2], "OnExit");
    EXPECT_EQ(calls.back(), "OnStopped");
    for (const char* line : {"[T] thread STOP begin", "[T] thread STOP end", kEnd}) {
        EXPECT_TRUE(capture.Has(line)) << line;
    }
}

TEST(ControlledThreadTest, FailingMainStepIsLoggedAndEndsTheRun) {
    auto policy = std::make_shared<RecordingPolicy>();
    // The return type must be written out: a lambda that only throws would return void and not fit
    // a function returning bool.
    policy->mainStep = []() -> bool { throw std::runtime_error("broken"); };
    ControlledThread thread(L"T", policy);
    LogCapture capture;
    thread.Start();
    policy->WaitFor("OnException:broken");
    thread.Stop();
    EXPECT_TRUE(
        capture.Has("ERROR   <ControlledThread::ThreadBody> [T] thread running FAIL: broken"));
    EXPECT_TRUE(capture.Has(kEnd));
    // The exception leaves the try block at once, so neither this line nor OnExit is reached.
    EXPECT_FALSE(capture.Has("[T] thread SOFT EXIT"));
    EXPECT_FALSE(thread.IsEnabled());
}

TEST(ControlledThreadTest, UnknownExceptionIsReportedAsUnknown) {
    auto policy = std::make_shared<RecordingPolicy>();
    // An int is no std::exception, so the catch-all handler takes it and the policy gets a null
    // pointer.
    policy->mainStep = []() -> bool { throw 7; };
    ControlledThread thread(L"T", policy);
    LogCapture capture;
    thread.Start();
    policy->WaitFor("OnException:null");
    thread.Stop();
    EXPECT_TRUE(capture.Has("[T] thread running FAIL: UNKNOWN"));
}

TEST(ControlledThreadTest, DestructionStopsTheThread) {
    auto policy = std::make_shared<RecordingPolicy>();
    // Never finishes by itself, so only the destructor can end this run.
    policy->mainStep = [] { return false; };
    // Lives outside the block to receive the lines written during destruction.
    LogCapture capture;
    {
        ControlledThread thread(L"T", policy);
        thread.Start();
    }
    EXPECT_TRUE(capture.Has(kEnd));
    EXPECT_EQ(policy->Calls().back(), "OnStopped");
}

}  // namespace
}  // namespace ovra::zenkard::threading
