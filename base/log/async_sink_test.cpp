#include "base/log/async_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log/logger.h"
#include "base/log/test_sinks.h"
#include "base/process/fork_handler.h"
#include "base/process/thread_name.h"
#include "base/text/sanitizers.h"

namespace ovra::log {
namespace {

using testing::Journal;
using testing::MakeRecord;
using testing::MakeRecorder;
using testing::PollUntil;

const auto kLongInterval = boost::posix_time::hours(1);

// An inner sink whose Send blocks while the gate is closed, so the queue can be filled
// behind it; it tells when the worker is inside Send.
class GatedSink : public testing::RecordingSink {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool entered = false;
    };

    GatedSink(std::shared_ptr<Journal> journal, std::shared_ptr<Gate> gate)
        : RecordingSink(std::move(journal)), gate_(std::move(gate)) {}

    void Send(LogRecord&& record) override {
        {
            std::unique_lock lock(gate_->mutex);
            gate_->entered = true;
            gate_->changed.notify_all();
            gate_->changed.wait(lock, [&] { return gate_->open; });
        }
        RecordingSink::Send(std::move(record));
    }

private:
    std::shared_ptr<Gate> gate_;
};

// Blocks like GatedSink and throws on the n-th record it is given (counting from 1).
class FailingSink : public GatedSink {
public:
    FailingSink(std::shared_ptr<Journal> journal, std::shared_ptr<Gate> gate, int failOn)
        : GatedSink(std::move(journal), std::move(gate)), failOn_(failOn) {}

    void Send(LogRecord&& record) override {
        if (++seen_ == failOn_) throw std::runtime_error("disk went away");
        GatedSink::Send(std::move(record));
    }

private:
    int failOn_;
    int seen_ = 0;
};

void WaitUntilEntered(GatedSink::Gate& gate) {
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.entered; });
}

void Open(GatedSink::Gate& gate) {
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
}

// Records the name of the thread that delivers to it.
class ThreadNameSink : public testing::RecordingSink {
public:
    using RecordingSink::RecordingSink;
    void Send(LogRecord&& record) override {
        name = GetCurrentThreadName();
        RecordingSink::Send(std::move(record));
    }
    std::wstring name;
};

TEST(AsyncSinkTest, OverflowDropsAndReportsTheMissedCountAfterTheQueuedRecords) {
    auto journal = std::make_shared<Journal>();
    auto gate = std::make_shared<GatedSink::Gate>();
    AsyncSink sink(kLongInterval, std::make_unique<GatedSink>(journal, gate), nullptr);

    // The worker takes the first record and blocks inside the inner sink.
    sink.Send(MakeRecord(L"first"));
    WaitUntilEntered(*gate);
    for (uint64_t i = 0; i < AsyncSink::kMaxQueuedRecords + 1; ++i)
        sink.Send(MakeRecord(L"r" + std::to_wstring(i)));
    Open(*gate);
    sink.Flush();

    const auto got = journal->Snapshot();
    ASSERT_EQ(got.size(), AsyncSink::kMaxQueuedRecords + 2);
    EXPECT_EQ(got[0].message, L"first");
    EXPECT_EQ(got[1].message, L"r0");
    EXPECT_EQ(got[AsyncSink::kMaxQueuedRecords].message, L"r59999");
    EXPECT_EQ(got.back().message, L"1 log records missed due to AsyncSink overflow");
    EXPECT_EQ(got.back().messageType, Warning);
}

TEST(AsyncSinkTest, TextLimitCountsFourBytesPerCharacter) {
    struct Case {
        std::size_t characters;
        bool accepted;
    };
    const Case cases[] = {{13107199, true}, {13107200, false}};
    for (const Case& c : cases) {
        auto journal = std::make_shared<Journal>();
        {
            AsyncSink sink(kLongInterval, MakeRecorder(journal), nullptr);
            sink.Send(MakeRecord(std::wstring(c.characters, L'x')));
            sink.Flush();
        }
        const auto got = journal->Snapshot();
        if (c.accepted) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].message.size(), c.characters);
        } else {
            // Dropped into an empty queue: nothing reaches the inner sink.
            EXPECT_TRUE(got.empty()) << got.size();
        }
    }
}

TEST(AsyncSinkTest, EveryFlushWaitsForWhatWasSentBeforeIt) {
    // Each producer sends numbered records and flushes after every tenth; at each flush the
    // inner sink must already hold all of that producer's records.
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 300;
    auto journal = std::make_shared<Journal>();
    AsyncSink sink(kLongInterval, MakeRecorder(journal), nullptr);

    std::atomic<int> failures{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 1; i <= kPerProducer; ++i) {
                sink.Send(MakeRecord(std::to_wstring(p) + L":" + std::to_wstring(i)));
                if (i % 10 != 0) continue;
                const int flushesBefore = journal->flushes.load();
                sink.Flush();
                int seen = 0;
                const std::wstring prefix = std::to_wstring(p) + L":";
                for (const auto& m : journal->Messages())
                    if (m.rfind(prefix, 0) == 0) ++seen;
                if (seen < i || journal->flushes.load() <= flushesBefore) ++failures;
            }
        });
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(journal->Count(), std::size_t{kProducers * kPerProducer});
}

TEST(AsyncSinkTest, NeverUsedSinkFlushesAndDiesAtOnce) {
    auto journal = std::make_shared<Journal>();
    {
        AsyncSink sink(kLongInterval, MakeRecorder(journal), nullptr);
        sink.Flush();
    }
    EXPECT_EQ(journal->flushes.load(), 0);
    EXPECT_EQ(journal->destroyed.load(), 1);
}

TEST(AsyncSinkTest, DestructionDeliversEverythingAndFlushes) {
    auto journal = std::make_shared<Journal>();
    {
        AsyncSink sink(kLongInterval, MakeRecorder(journal), nullptr);
        for (int i = 0; i < 1000; ++i) sink.Send(MakeRecord(std::to_wstring(i)));
    }
    ASSERT_EQ(journal->Count(), 1000u);
    EXPECT_EQ(journal->Messages().back(), L"999");
    EXPECT_GE(journal->flushes.load(), 1);
    EXPECT_EQ(journal->destroyed.load(), 1);
}

TEST(AsyncSinkTest, AFailingRecordDoesNotDiscardTheRecordsAfterIt) {
    auto journal = std::make_shared<Journal>();
    auto reports = std::make_shared<Journal>();
    auto gate = std::make_shared<GatedSink::Gate>();
    auto workerPipeline = std::make_shared<Pipeline>(MakeRecorder(reports));
    {
        // The third record of the batch 1 to 5 fails; the batch is queued while the worker
        // is held inside the inner sink by the record before it.
        AsyncSink sink(kLongInterval, std::make_unique<FailingSink>(journal, gate, 4),
                       workerPipeline);
        sink.Send(MakeRecord(L"held"));
        WaitUntilEntered(*gate);
        for (int i = 1; i <= 5; ++i) sink.Send(MakeRecord(std::to_wstring(i)));
        Open(*gate);
        sink.Flush();
    }
    EXPECT_EQ(journal->Messages(), (std::vector<std::wstring>{L"held", L"1", L"2", L"4", L"5"}));
    const auto reported = reports->Snapshot();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].message, L"Исключение при отправке из AsyncSink: disk went away");
    EXPECT_EQ(reported[0].messageType, Error);
}

TEST(AsyncSinkTest, ChecksWhatTheInnerSinkAcceptsAndDeliversOnItsOwnThread) {
    auto journal = std::make_shared<Journal>();
    auto inner = std::make_unique<ThreadNameSink>(journal);
    inner->messageTypeMask = 4;
    ThreadNameSink* observed = inner.get();
    AsyncSink sink(kLongInterval, std::move(inner), nullptr);

    EXPECT_FALSE(sink.Check(MakeRecord(L"info", Info)));
    EXPECT_TRUE(sink.Check(MakeRecord(L"error", Error)));

    const LogRecord kept = MakeRecord(L"const", Error);
    sink.Send(kept);
    sink.Flush();
    EXPECT_EQ(kept.Message(), StringView(L"const"));
    EXPECT_EQ(journal->Messages(), std::vector<std::wstring>{L"const"});
    EXPECT_EQ(observed->name, L"LogSink");
}

TEST(AsyncSinkTest, FlushOnTheWorkerThreadDrainsWithoutWaitingForItself) {
    // Code run by the worker may flush the very sink it serves; that must not wait for the
    // worker itself.
    struct FlushingSink : testing::RecordingSink {
        using RecordingSink::RecordingSink;
        void Send(LogRecord&& record) override {
            RecordingSink::Send(std::move(record));
            owner->Flush();
        }
        AsyncSink* owner = nullptr;
    };
    auto journal = std::make_shared<Journal>();
    auto inner = std::make_unique<FlushingSink>(journal);
    FlushingSink* flushing = inner.get();
    {
        AsyncSink sink(kLongInterval, std::move(inner), nullptr);
        flushing->owner = &sink;
        sink.Send(MakeRecord(L"a"));
        sink.Send(MakeRecord(L"b"));
        sink.Flush();
    }
    EXPECT_EQ(journal->Messages(), (std::vector<std::wstring>{L"a", L"b"}));
}

// Reaps the child; whether it exited with 0.
bool ChildEndedWell(pid_t pid) {
    int status = -1;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// An inner sink that, given the record "release", drops the last reference to the sink it
// serves, as one that swaps the global pipeline does; given "fork", it forks before it
// records, and records the record only when the fork returned and its child ended well;
// given "hold", it records it once a fork has begun elsewhere; given "exit", it records it
// and exits the process.
class ReleasingSink : public GatedSink {
public:
    ReleasingSink(std::shared_ptr<Journal> journal, std::shared_ptr<Gate> gate,
                  std::shared_ptr<AsyncSink>& owner, std::atomic<bool>* released = nullptr,
                  const std::atomic<bool>* forkBegun = nullptr)
        : GatedSink(std::move(journal), std::move(gate)),
          owner_(owner),
          released_(released),
          forkBegun_(forkBegun) {}
    void Send(LogRecord&& record) override {
        const std::wstring message(record.Message().data(), record.Message().size());
        // Slow once released, so that what is queued behind is still being delivered when
        // the test moves on.
        if (released_ && *released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (message == L"fork" && !ForkedAndReaped()) return;
        if (message == L"hold" && !(forkBegun_ && PollUntil([&] { return forkBegun_->load(); })))
            return;
        GatedSink::Send(std::move(record));
        if (message == L"release") {
            owner_.reset();
            if (released_) *released_ = true;
        }
        if (message == L"exit") {
            g_exitOnTheWorkerAt = std::chrono::steady_clock::now();
            std::exit(1);
        }
    }

    // When the inner sink began to exit the process.
    static inline std::optional<std::chrono::steady_clock::time_point> g_exitOnTheWorkerAt;

private:
    static bool ForkedAndReaped() {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        return ChildEndedWell(pid);
    }

    std::shared_ptr<AsyncSink>& owner_;
    std::atomic<bool>* released_;
    const std::atomic<bool>* forkBegun_;
};

// Records queued behind the release.
std::vector<std::wstring> RecordsAfterTheRelease(const std::vector<std::wstring>& first, int n) {
    std::vector<std::wstring> records = first;
    for (int i = 1; i <= n; ++i) records.push_back(L"after " + std::to_wstring(i));
    return records;
}

// Sends `records` to a sink that its inner sink releases on its worker at the record
// "release", queued behind the record in hand; returns once the release happened.
void ReleaseOnTheWorker(const std::shared_ptr<Journal>& journal,
                        const std::vector<std::wstring>& records,
                        const std::atomic<bool>* forkBegun = nullptr) {
    auto gate = std::make_shared<GatedSink::Gate>();
    // Used by the inner sink until the worker ends, which may be after this returns.
    static std::atomic<bool> released{false};
    static std::shared_ptr<AsyncSink> sink;
    released = false;
    sink = std::make_shared<AsyncSink>(
        kLongInterval, std::make_unique<ReleasingSink>(journal, gate, sink, &released, forkBegun),
        nullptr);
    sink->Send(MakeRecord(L"first"));
    WaitUntilEntered(*gate);
    for (const auto& record : records) sink->Send(MakeRecord(record));
    Open(*gate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!released && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Whether the worker ended (the inner sink goes with it) after delivering `expected`.
bool EndsHavingDelivered(Journal& journal, const std::vector<std::wstring>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (journal.destroyed == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return journal.destroyed == 1 && journal.Messages() == expected;
}

// What reaches the inner sink of a sink released on its worker, when the process exits
// right after the release: checked at exit, after the sink's own exit step (registered
// later, so run earlier).
std::shared_ptr<Journal> g_journalAtExit;
std::vector<std::wstring> g_expectedAtExit;

void CheckAtExit() {
    bool ok = g_journalAtExit->Messages() == g_expectedAtExit;
    // An exit begun on the worker that waited for that worker would take the full 5 s that
    // it gives the workers of other sinks.
    if (const auto began = ReleasingSink::g_exitOnTheWorkerAt)
        ok = ok && std::chrono::steady_clock::now() - *began < std::chrono::seconds(5);
    std::_Exit(ok ? 0 : 1);
}

// Tells when a fork has begun: called before the hooks of the sinks, which wait for their
// workers to leave the inner sink.
class ForkBeginning : public ForkHandler {
public:
    ForkBeginning() { ovra::detail::CallForkHandlerFirst(*this); }
    void OnBeforeFork() override { begun = true; }
    std::atomic<bool> begun{false};
};

// A sink released on its worker in this process, whose worker has not ended when the process
// forks; its grandchild releases a sink of its own on the worker and exits at once. True when
// that exit delivered the grandchild's whole queue, and this process's worker its own.
bool AGrandchildExitDeliversItsReleasedSink() {
    std::atexit(&CheckAtExit);  // in the grandchild, after the sink's exit step
    ForkBeginning forkBeginning;
    auto journal = std::make_shared<Journal>();
    ReleaseOnTheWorker(journal, {L"release", L"hold", L"after 1"}, &forkBeginning.begun);
    // The worker waits in "hold" until this fork has begun, then for its end: the fork copies
    // a worker that is released and still running.
    const pid_t child = fork();
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            g_journalAtExit = std::make_shared<Journal>();
            g_expectedAtExit = RecordsAfterTheRelease({L"first", L"release"}, 300);
            ReleaseOnTheWorker(g_journalAtExit, RecordsAfterTheRelease({L"release"}, 300));
            std::exit(1);  // CheckAtExit ends the process with its outcome
        }
        _exit(ChildEndedWell(grandchild) ? 0 : 1);
    }
    return ChildEndedWell(child) &&
           EndsHavingDelivered(*journal, {L"first", L"release", L"hold", L"after 1"});
}

// The worker cannot join itself, so it delivers what is queued and ends on its own, also
// when the process exits meanwhile, and it can still fork. A terminate or a hang would end
// or stall the test program: each case runs in a fresh run of it, bounded.
TEST(AsyncSinkDeathTest, ASinkReleasedOnItsWorkerDeliversTheQueueAndEnds) {
    struct Case {
        const char* what;
        bool (*run)();
        bool threadInAForkChild = false;  // starts a thread in a fork child
    };
    const Case cases[] = {
        {"the worker ends on its own",
         [] {
             auto journal = std::make_shared<Journal>();
             const auto queued = RecordsAfterTheRelease({L"release"}, 2);
             ReleaseOnTheWorker(journal, queued);
             return EndsHavingDelivered(*journal,
                                        RecordsAfterTheRelease({L"first", L"release"}, 2));
         }},
        {"the process exits at once",
         [] {
             g_journalAtExit = std::make_shared<Journal>();
             g_expectedAtExit = RecordsAfterTheRelease({L"first", L"release"}, 300);
             std::atexit(&CheckAtExit);
             ReleaseOnTheWorker(g_journalAtExit, RecordsAfterTheRelease({L"release"}, 300));
             std::exit(1);  // CheckAtExit ends the process with its outcome
             return false;
         }},
        {"the inner sink exits the process on the worker",
         [] {
             g_journalAtExit = std::make_shared<Journal>();
             g_expectedAtExit = {L"first", L"release", L"exit"};
             std::atexit(&CheckAtExit);
             ReleaseOnTheWorker(g_journalAtExit, {L"release", L"exit", L"after 1"});
             // The worker's exit ends the process meanwhile.
             std::this_thread::sleep_for(std::chrono::seconds(60));
             return false;
         }},
        {"a grandchild exits at once", &AGrandchildExitDeliversItsReleasedSink, true},
        {"the worker forks afterwards",
         [] {
             auto journal = std::make_shared<Journal>();
             ReleaseOnTheWorker(journal, RecordsAfterTheRelease({L"release", L"fork"}, 1));
             return EndsHavingDelivered(*journal,
                                        RecordsAfterTheRelease({L"first", L"release", L"fork"}, 1));
         }},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(OVRA_THREAD_SANITIZER)
        // ThreadSanitizer ends a fork child of a threaded process that starts a thread.
        if (c.threadInAForkChild) continue;
#endif
        EXPECT_EXIT(
            {
                ::alarm(120);
                std::_Exit(c.run() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(AsyncSinkTest, AForkChildDeliversItsRecordsThroughAWorkerOfItsOwn) {
#if defined(OVRA_THREAD_SANITIZER)
    GTEST_SKIP() << "ThreadSanitizer ends a fork child of a threaded process that starts a thread";
#endif
    // The parent's worker does not exist in the child: the child's records must still reach
    // the inner sink, and its Flush and the sink's destruction must return.
    auto journal = std::make_shared<Journal>();
    std::optional<AsyncSink> sink(std::in_place, kLongInterval, MakeRecorder(journal), nullptr);
    sink->Send(MakeRecord(L"parent before"));
    sink->Flush();

    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        alarm(30);  // a child that hangs ends, and fails the test, instead of blocking it
        sink->Send(MakeRecord(L"child"));
        sink->Flush();
        bool ok = journal->Messages() == std::vector<std::wstring>{L"parent before", L"child"};
        sink.reset();
        ok = ok && journal->destroyed.load() == 1;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child status " << status << (WIFSIGNALED(status) ? " (killed by a signal)" : "");

    sink->Send(MakeRecord(L"parent after"));
    sink->Flush();
    EXPECT_EQ(journal->Messages(), (std::vector<std::wstring>{L"parent before", L"parent after"}));
}

}  // namespace
}  // namespace ovra::log
