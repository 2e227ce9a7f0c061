// fork() from one thread while others log, build sinks and fork handlers, and handle signals:
// the fork returns whatever is under way. A deadlock would stall the run, so each case runs
// in a fresh run of the program, which an alarm ends when it hangs.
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
#include <thread>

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

const auto kIdle = boost::posix_time::hours(1);

template <class Condition>
bool PollUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Forks a child that ends at once; whether the fork returned and the child ended well.
bool ForkAndReap() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    if (pid < 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
bool FirstRecordInAHook() {
    LoggingHandler handler;
    return ForkAndReap();
}

// A hook logs into a global asynchronous sink whose worker has not started; the record is
// delivered after the fork.
bool RecordIntoAnIdleSinkInAHook() {
    Submit(LogRecord::Create(logging::Minimal, L"earlier"));
    auto journal = std::make_shared<Journal>();
    const auto previous =
        Logger::Instance().SetGlobalPipeline(std::make_shared<Pipeline>(std::make_unique<AsyncSink>(
                                                 kIdle, MakeRecorder(journal), nullptr)),
                                             true);
    LoggingHandler handler;
    const bool forked = ForkAndReap();
    Logger::Instance().Flush();
    Logger::Instance().SetGlobalPipeline(previous, true);
    return forked && journal->Messages() == std::vector<std::wstring>{L"before the fork"};
}

// The sink's worker, inside its inner sink, builds a fork handler while the fork runs.
bool WorkerBuildsAHandlerDuringTheFork() {
    std::atomic<bool> forking{false};
    std::atomic<bool> entered{false};
    ForkFlag flag(forking);
    auto journal = std::make_shared<Journal>();
    AsyncSink sink(kIdle, std::make_unique<HandlerBuildingSink>(journal, entered, forking),
                   nullptr);
    sink.Send(MakeRecord(L"delivered"));
    if (!PollUntil([&] { return entered.load(); })) return false;
    const bool forked = ForkAndReap();
    sink.Flush();
    return forked && journal->Messages() == std::vector<std::wstring>{L"delivered"};
}

// A signal handler keeps building sinks (fork handlers) while another thread forks.
bool SignalHandlerBuildsSinksDuringTheFork() {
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
    const bool forked = ForkAndReap();
    signals.RemoveHandler(handle);
    return forked;
}

TEST(ForkBesideLoggingTest, ForkReturnsWhateverIsBeingMadeMeanwhile) {
    struct Case {
        const char* what;
        bool (*run)();
    };
    const Case cases[] = {
        {"the first record, made by a hook", FirstRecordInAHook},
        {"a record into an idle asynchronous sink, made by a hook", RecordIntoAnIdleSinkInAHook},
        {"a fork handler built by a sink's worker", WorkerBuildsAHandlerDuringTheFork},
        {"sinks built by a signal handler", SignalHandlerBuildsSinksDuringTheFork},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                ::alarm(120);  // a deadlock ends the run and fails the case
                std::_Exit(c.run() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::log
