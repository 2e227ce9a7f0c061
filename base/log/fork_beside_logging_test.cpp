// fork() from one or two threads at once while others log, build sinks and fork handlers,
// handle signals and fork themselves: every fork returns whatever is under way. A deadlock would
// stall the run, so each case runs in a fresh run of the program, which an alarm ends when it
// hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log/async_sink.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/log/test_sinks.h"
#include "base/process/fork_handler.h"
#include "base/process/signals_manager.h"

namespace ovra::log {
namespace {

using testing::Journal;
using testing::MakeRecord;
using testing::MakeRecorder;
using testing::PollUntil;

const auto kIdle = boost::posix_time::hours(1);

// Forks a child that ends at once; whether the fork returned and the child ended well.
bool ForkAndReap() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    if (pid < 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Forks `times` times from each of `threads` threads, all let go at once; whether every fork
// returned and every child ended well.
bool ForkAndReapFrom(int threads, int times = 1) {
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    auto forker = [&] {
        ++ready;
        PollUntil([&] { return ready.load() == threads; });
        for (int i = 0; i < times; ++i) {
            if (!ForkAndReap()) ++failures;
        }
        // No thread ends while another forks: a child would inherit it ended and unjoined,
        // which ThreadSanitizer reports as leaked when the child exits.
        ++done;
        PollUntil([&] { return done.load() == threads; });
    };
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i) others.emplace_back(forker);
    forker();
    for (auto& other : others) other.join();
    return failures == 0;
}

// Logs a record in the hook before the fork.
class LoggingHandler : public ForkHandler {
public:
    void OnBeforeFork() override {
        Submit(LogRecord::Create(logging::Minimal, L"before the fork"));
    }
};

// Tells that the hooks before a fork have reached it.
class ForkFlag : public ForkHandler {
public:
    explicit ForkFlag(std::atomic<bool>& forking) : forking_(forking) {}
    void OnBeforeFork() override { forking_ = true; }

private:
    std::atomic<bool>& forking_;
};

// An inner sink that, once a fork has begun, builds a fork handler before it records.
class HandlerBuildingSink : public testing::RecordingSink {
public:
    HandlerBuildingSink(std::shared_ptr<Journal> journal, std::atomic<bool>& entered,
                        std::atomic<bool>& forking)
        : RecordingSink(std::move(journal)), entered_(entered), forking_(forking) {}
    void Send(LogRecord&& record) override {
        entered_ = true;
        PollUntil([&] { return forking_.load(); });
        { ForkHandler built; }
        RecordingSink::Send(std::move(record));
    }

private:
    std::atomic<bool>& entered_;
    std::atomic<bool>& forking_;
};

// The process's first record is made by a hook before the fork (its log context is itself
// a fork handler).
bool FirstRecordInAHook(int threads) {
    LoggingHandler handler;
    return ForkAndReapFrom(threads);
}

// A hook logs into a global asynchronous sink whose worker has not started; the record is
// delivered after the fork.
bool RecordIntoAnIdleSinkInAHook(int threads) {
    Submit(LogRecord::Create(logging::Minimal, L"earlier"));
    auto journal = std::make_shared<Journal>();
    const auto previous =
        Logger::Instance().SetGlobalPipeline(std::make_shared<Pipeline>(std::make_unique<AsyncSink>(
                                                 kIdle, MakeRecorder(journal), nullptr)),
                                             true);
    LoggingHandler handler;
    const bool forked = ForkAndReapFrom(threads);
    Logger::Instance().Flush();
    Logger::Instance().SetGlobalPipeline(previous, true);
    return forked &&
           journal->Messages() ==
               std::vector<std::wstring>(static_cast<std::size_t>(threads), L"before the fork");
}

// The sink's worker, inside its inner sink, builds a fork handler while the fork runs.
bool WorkerBuildsAHandlerDuringTheFork(int threads) {
    std::atomic<bool> forking{false};
    std::atomic<bool> entered{false};
    ForkFlag flag(forking);
    auto journal = std::make_shared<Journal>();
    AsyncSink sink(kIdle, std::make_unique<HandlerBuildingSink>(journal, entered, forking),
                   nullptr);
    sink.Send(MakeRecord(L"delivered"));
    if (!PollUntil([&] { return entered.load(); })) return false;
    const bool forked = ForkAndReapFrom(threads);
    sink.Flush();
    return forked && journal->Messages() == std::vector<std::wstring>{L"delivered"};
}

// A signal handler keeps building sinks (fork handlers) while another thread forks.
bool SignalHandlerBuildsSinksDuringTheFork(int threads) {
    auto& signals = SignalsManager::Instance();
    std::atomic<bool> looping{false};
    std::atomic<bool> forkCalled{false};
    const auto handle = signals.DoAddHandler(SIGUSR2, [&](int) {
        looping = true;
        std::optional<std::chrono::steady_clock::time_point> until;
        for (;;) {
            { AsyncSink built(kIdle, MakeRecorder(std::make_shared<Journal>()), nullptr); }
            // Builds on for a while after the fork began, so that some builds fall inside it.
            if (!forkCalled) continue;
            if (!until) until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            if (std::chrono::steady_clock::now() > *until) return;
        }
    });
    signals.OnSignal(SIGUSR2);
    if (!PollUntil([&] { return looping.load(); })) return false;
    forkCalled = true;
    const bool forked = ForkAndReapFrom(threads);
    signals.RemoveHandler(handle);
    return forked;
}

// Forks one after another while the signal thread runs, then a signal is still handled.
bool ForksOneAfterAnotherBesideTheSignalThread(int threads) {
    auto& signals = SignalsManager::Instance();
    std::atomic<bool> handled{false};
    const bool forked = ForkAndReapFrom(threads, 200);
    const auto handle = signals.DoAddHandler(SIGUSR2, [&](int) { handled = true; });
    signals.OnSignal(SIGUSR2);
    const bool after = PollUntil([&] { return handled.load(); });
    signals.RemoveHandler(handle);
    return forked && after;
}

// An inner sink that forks on the worker while another thread forks.
class ForkingSink : public testing::RecordingSink {
public:
    ForkingSink(std::shared_ptr<Journal> journal, std::atomic<bool>& forking)
        : RecordingSink(std::move(journal)), forking_(forking) {}
    void Send(LogRecord&& record) override {
        PollUntil([&] { return forking_.load(); });
        if (ForkAndReap()) RecordingSink::Send(std::move(record));
    }

private:
    std::atomic<bool>& forking_;
};

// A sink's worker forks from its inner sink while other threads fork: the hook of their fork
// that waits for the worker to leave the inner sink must not wait for ever.
bool WorkerForksDuringTheFork(int threads) {
    std::atomic<bool> forking{false};
    ForkFlag flag(forking);
    auto journal = std::make_shared<Journal>();
    AsyncSink sink(kIdle, std::make_unique<ForkingSink>(journal, forking), nullptr);
    sink.Send(MakeRecord(L"delivered"));
    const bool forked = ForkAndReapFrom(threads);
    sink.Flush();
    return forked && journal->Messages() == std::vector<std::wstring>{L"delivered"};
}

// A signal handler forks while other threads fork: the hook that stops the signal thread
// must not wait for ever.
bool SignalHandlerForksDuringTheFork(int threads) {
    auto& signals = SignalsManager::Instance();
    std::atomic<bool> forking{false};
    std::atomic<int> handlerForked{-1};
    const auto handle = signals.DoAddHandler(SIGUSR2, [&](int) {
        PollUntil([&] { return forking.load(); });
        handlerForked = ForkAndReap() ? 1 : 0;
    });
    signals.OnSignal(SIGUSR2);
    forking = true;
    const bool forked = ForkAndReapFrom(threads);
    const bool handlerEnded = PollUntil([&] { return handlerForked.load() >= 0; });
    signals.RemoveHandler(handle);
    return forked && handlerEnded && handlerForked == 1;
}

TEST(ForkBesideLoggingTest, ForkReturnsWhateverIsBeingMadeMeanwhile) {
    struct Case {
        const char* what;
        bool (*run)(int forkingThreads);
    };
    const Case cases[] = {
        {"the first record, made by a hook", FirstRecordInAHook},
        {"a record into an idle asynchronous sink, made by a hook", RecordIntoAnIdleSinkInAHook},
        {"a fork handler built by a sink's worker", WorkerBuildsAHandlerDuringTheFork},
        {"sinks built by a signal handler", SignalHandlerBuildsSinksDuringTheFork},
        {"the signal thread, between forks", ForksOneAfterAnotherBesideTheSignalThread},
        {"a fork by a sink's worker", WorkerForksDuringTheFork},
        {"a fork by a signal handler", SignalHandlerForksDuringTheFork},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", forks from " + std::to_string(threads) +
                         " thread(s)");
            EXPECT_EXIT(
                {
                    ::alarm(120);  // a deadlock ends the run and fails the case
                    std::_Exit(c.run(threads) ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::log
