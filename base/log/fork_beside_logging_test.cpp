// fork() from one or two threads at once while others log, build sinks and fork handlers,
// handle signals, fork themselves or write to a full pipe: every fork returns whatever is
// under way. A deadlock would stall the run, so each case runs in a fresh run of the program,
// which an alarm ends when it hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "base/log/async_sink.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/log/std_stream_sink.h"
#include "base/log/test_sinks.h"
#include "base/process/fork_handler.h"
#include "base/process/process.h"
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

// A sink's worker stays in a write to standard error, a pipe nobody reads, while threads fork.
bool WorkerWritesIntoAFullPipe(int threads) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    if (capacity <= 0 || ::dup2(ends[1], STDERR_FILENO) < 0) return false;
    // The program's own records go to standard error as well.
    Logger::Instance().SetGlobalPipeline(std::make_shared<Pipeline>(), true);
    auto sink = std::make_unique<AsyncSink>(
        kIdle, std::make_unique<StdStreamSink>(StdStreamSink::StdErr), nullptr);
    // A line longer than the pipe holds.
    sink->Send(MakeRecord(std::wstring(static_cast<std::size_t>(capacity), L'x')));
    int queued = 0;
    const bool full =
        PollUntil([&] { return ::ioctl(ends[0], FIONREAD, &queued) == 0 && queued >= capacity; });
    const bool forked = full && ForkAndReapFrom(threads);
    // Read out, so that the worker ends its write and the sink can stop it.
    std::thread reader([&] {
        char buffer[4096];
        while (::read(ends[0], buffer, sizeof buffer) > 0) {
        }
    });
    sink.reset();
    ::close(STDERR_FILENO);
    ::close(ends[1]);
    reader.join();
    return forked;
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
        {"a sink's write into a full pipe", WorkerWritesIntoAFullPipe},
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

// What the host program (fork_hook_host.cpp) logged: each fork's stages by process, in the
// order of the file, the other thread's numbers, the count it told, the stages' lines whose
// process id is not the one their process told, and any other line.
struct HostRecords {
    std::map<int, std::map<int, std::vector<std::string>>> stages;
    std::vector<long> beside;
    long besideCount = -1;
    std::vector<std::string> otherProcess;
    std::vector<std::string> others;
};

HostRecords ReadHostRecords(const std::string& lines) {
    HostRecords records;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        // "HH:MM:SS.mmm\t[pid][thread]\tmemory\tINFO\t" before the message.
        int linePid = 0;
        int head = 0;
        std::sscanf(line.c_str(), "%*d:%*d:%*d.%*d\t[%d][%*d]\t%*u\tINFO\t%n", &linePid, &head);
        if (head == 0) {
            records.others.push_back(line);
            continue;
        }
        const std::string message = line.substr(static_cast<std::size_t>(head));
        const char* text = message.c_str();
        int forkNumber = 0;
        int pid = 0;
        int used = 0;
        long number = 0;
        const auto whole = [&] { return used == static_cast<int>(message.size()); };
        if (std::sscanf(text, "fork %d, process %d: %n", &forkNumber, &pid, &used) == 2 &&
            used > 0) {
            records.stages[forkNumber][pid].push_back(
                message.substr(static_cast<std::size_t>(used)));
            if (linePid != pid) records.otherProcess.push_back(line);
        } else if (std::sscanf(text, "beside: %ld records%n", &number, &used) == 1 && whole()) {
            records.besideCount = number;
        } else if (std::sscanf(text, "beside %ld%n", &number, &used) == 1 && whole()) {
            records.beside.push_back(number);
        } else {
            records.others.push_back(line);
        }
    }
    return records;
}

// A host program registers fork handlers, loads the library with dlopen (through a plugin
// that logs to a text file), and forks; its handlers log and flush in every stage. Those
// registered before the load do so while the fork holds the log's locks: their hook before
// the fork runs after the library's, their hooks after it before the library's. Every fork
// returns, and every record is in the file once, whole, in the order it was made, with the id
// of the process that made it; the parent's records made before the fork are not the child's.
TEST(ForkBesideLoggingTest, TheHostsOwnForkHandlersLogInEveryStage) {
    struct Case {
        const char* what;
        const wchar_t* mode;
        std::vector<std::string> inParent;
        std::vector<std::string> inChild;
    };
    const Case cases[] = {
        {"handlers registered before and after the load, beside another thread's records",
         L"beside",
         {"prepare, registered after the load", "prepare, registered before the load",
          "parent, registered before the load", "parent, registered after the load"},
         {"child, registered before the load", "child, registered after the load"}},
        {"the process's first record, and each forking thread's, made by a handler",
         L"first",
         {"prepare, registered before the load", "parent, registered before the load"},
         {"child, registered before the load"}},
    };
    constexpr int kForks = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        Process host = Process::Run(
            OVRA_FORK_HOOK_HOST,
            {OVRA_FORK_HOOK_PLUGIN, folder.wstr(), std::to_wstring(kForks), c.mode}, 0, L"", false);
        // A hung fork: the forks take milliseconds, also on a machine whose every core is busy.
        if (!host.Wait(boost::posix_time::minutes(2))) {
            host.SendKillSignal();
            host.Wait(boost::posix_time::pos_infin);
            ADD_FAILURE() << "the host still forked after two minutes";
            continue;
        }
        EXPECT_EQ(host.GetExitCode(), 0) << test::TempFolder::ReadFile(folder / "errors");

        const HostRecords records =
            ReadHostRecords(test::TempFolder::ReadFile(folder / "host.log"));
        EXPECT_EQ(records.stages.size(), static_cast<std::size_t>(kForks));
        for (auto [forkNumber, processes] : records.stages) {
            SCOPED_TRACE("fork " + std::to_string(forkNumber));
            EXPECT_EQ(processes[host.Pid()], c.inParent);
            processes.erase(host.Pid());
            ASSERT_EQ(processes.size(), 1u);
            EXPECT_EQ(processes.begin()->second, c.inChild);
        }
        std::vector<long> beside(static_cast<std::size_t>(std::max(records.besideCount, 0L)));
        std::iota(beside.begin(), beside.end(), 0L);
        EXPECT_EQ(records.beside, beside);
        EXPECT_EQ(records.otherProcess, std::vector<std::string>{});
        EXPECT_EQ(records.others, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace ovra::log
