// A program that this folder's tests start as a child, for what must happen in a process
// of its own: a quick exit, a parent that ends before the child it started, an exit while
// other threads fork, exit steps that fork on a worker, and a fork while another thread makes
// process-wide state on first use, and forks of several threads while others write records.
// Built four times: process_test_helper_communication also loads the communication library,
// and with it other libraries that have fork hooks of their own (GnuTLS, p11-kit);
// process_test_helper_tls loads GnuTLS and p11-kit ahead of the base library, so that the exit
// finalises them first; process_test_helper_library loads a library of its own whose source
// includes the base library's headers too; process_test_helper_without_exit_step goes without
// the start-up step of the headers, as a program that includes none of them.
//
//   process_test_helper quick-exit
//   process_test_helper detach <shell script>
//   process_test_helper exit-beside-forks main|handler alone|sink|process|forkers|slow-hook
//   <microseconds>
//   process_test_helper exit-step-forks atexit|static|local-static|loader <forks> [library]
//   process_test_helper fork-beside-start signals|tid|log|context|memory|level|report
//   process_test_helper fork-beside-records <folder for a binary log package>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log/async_sink.h"
#include "base/log/binary_file_sink.h"
#include "base/log/log_context.h"
#include "base/log/log_file_location.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/log/std_stream_sink.h"
#include "base/process/fork_handler.h"
#include "base/process/process.h"
#include "base/process/quick_exit.h"
#include "base/process/signals_manager.h"
#include "base/text/utf8.h"

namespace {

struct StaticObject {
    ~StaticObject() { std::printf("static destructor\n"); }
};
StaticObject g_staticObject;

void HandlerA() {
    std::printf("A %d\n", ovra::IsQuickExitInProgress() ? 1 : 0);
    // Without this flush the buffered lines would be lost: a quick exit flushes nothing.
    std::fflush(stdout);
}

void HandlerB() { std::printf("B %d\n", ovra::IsQuickExitInProgress() ? 1 : 0); }

int QuickExitMode() {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::printf("before %d\n", ovra::IsQuickExitInProgress() ? 1 : 0);
    ovra::OnQuickExit(&HandlerA);
    ovra::RegQuickExitCallback registerB(&HandlerB);
    QuickExit(3);
}

int DetachMode(const char* script) {
    const std::wstring text = ovra::detail::DecodeUtf8Replacing(script, std::strlen(script));
    const bool started = ovra::Process::StartDetached(L"/bin/sh", {L"-c", text}, L"");
    std::printf("started %d\n", started ? 1 : 0);
    std::fflush(stdout);
    QuickExit(0);
}

std::atomic<int> g_forks{0};
constexpr int kBurstRecords = 300;

// Waits up to a minute for `condition`.
template <class Condition>
bool AwaitCondition(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Sends every record of the process through an asynchronous sink, whose worker the hooks
// around a fork have to reckon with.
void LogThroughAsyncSink() {
    auto inner = std::make_unique<ovra::log::StdStreamSink>(ovra::log::StdStreamSink::StdOut);
    ovra::log::Logger::Instance().SetGlobalPipeline(
        std::make_shared<ovra::log::Pipeline>(std::make_unique<ovra::log::AsyncSink>(
            boost::posix_time::milliseconds(1), std::move(inner), nullptr)),
        true);
}

// Starts processes one after another on a thread of its own, each waited for; a start that
// the exit refuses ends the thread.
void StartProcessesBeside() {
    std::thread([] {
        try {
            for (;;) {
                ovra::Process child = ovra::Process::Run(L"/bin/true", {}, 0, L"", false);
                child.Wait(boost::posix_time::minutes(1));
            }
        } catch (...) {
        }
    }).detach();
}

// Forks again and again on a thread of its own, each child ending at once.
void ForkBeside() {
    std::thread([] {
        for (;;) {
            const pid_t pid = ::fork();
            if (pid == 0) ::_exit(0);
            if (pid > 0) ::waitpid(pid, nullptr, 0);
            ++g_forks;
        }
    }).detach();
}

// A hook before every fork that takes 1.5 s: the exit begins while a fork runs it.
class SlowHook : public ovra::ForkHandler {
    void OnBeforeFork() override { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }
};

// Calls exit(0) after `delayUs` microseconds, from main or from a signal handler on the signal
// thread, while another thread forks again and again, each child ending at once. `beside` adds
// an asynchronous sink whose worker still delivers a burst of records as the exit begins
// ("sink"), processes started on a third thread ("process"), three more forking threads
// ("forkers"), or a hook of 1.5 s before each fork ("slow-hook"), to the signal manager
// ("alone"). Ends with 0 when the exit ends the process.
int ExitBesideForksMode(const std::string& where, const std::string& beside, long delayUs) {
    const bool fromHandler = where == "handler";
    const bool logging = beside == "sink";
    auto& signals = ovra::SignalsManager::Instance();
    signals.DoAddHandler(SIGUSR1, [fromHandler](int) {
        if (fromHandler) std::exit(0);
    });
    if (logging) LogThroughAsyncSink();
    if (beside == "process") StartProcessesBeside();
    if (beside == "slow-hook") new SlowHook;  // kept to the end
    for (int i = beside == "forkers" ? 4 : 1; i > 0; --i) ForkBeside();
    // Records are made on this thread only, before the exit: one made on another thread
    // while the exit destroys the static objects is not what this mode looks at.
    if (logging) {
        for (int i = 0; i < kBurstRecords; ++i)
            ovra::log::Submit(ovra::log::LogRecord::Create(ovra::logging::Minimal, L"record"));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    if (!fromHandler) std::exit(0);
    signals.OnSignal(SIGUSR1);
    AwaitCondition([] { return false; });
    return 5;
}

// Which exit step runs commands on a worker ("exit-step-forks"), and how many. Plain values:
// the last of those steps runs after the static objects are destroyed.
const char* g_exitStepWhere = "";
int g_exitStepForks = 0;

// Starts /bin/true `g_exitStepForks` times by fork and exec on a worker thread, each waited for,
// and joins the worker; then tells how many forks the exit held meanwhile.
void RunCommandsOnAWorker() {
    std::thread worker([] {
        for (int i = 0; i < g_exitStepForks; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl("/bin/true", "true", nullptr);
                ::_exit(127);
            }
            if (pid > 0) ::waitpid(pid, nullptr, 0);
        }
    });
    worker.join();
    std::printf("held %d of %d\n", ovra::detail::ForksHeldBesideExit(), g_exitStepForks);
    std::fflush(stdout);
}

void RunCommandsIf(const char* where) {
    if (std::strcmp(g_exitStepWhere, where) == 0) RunCommandsOnAWorker();
}

struct CommandsAtDestruction {
    const char* where;
    ~CommandsAtDestruction() { RunCommandsIf(where); }
};
CommandsAtDestruction g_commandsOfAStaticObject{"static"};

// Run as the loader finalises the program, after every exit step.
[[gnu::destructor]] void RunCommandsAsTheLoaderFinalises() { RunCommandsIf("loader"); }

// Runs commands by fork and exec on a worker in a step of the exit ("atexit": an exit handler;
// "static": a static object's destructor; "local-static": that of a static made on first use;
// "loader": the program's destructor, which the loader runs), each registered before the
// program's first fork and after loading `library` (none when null). The step prints how many
// of its forks were held.
int ExitStepForksMode(const char* where, int forks, const char* library) {
    g_exitStepWhere = where;
    g_exitStepForks = forks;
    if (library != nullptr && ::dlopen(library, RTLD_NOW) == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 3;
    }
    if (std::strcmp(where, "atexit") == 0) std::atexit(&RunCommandsOnAWorker);
    if (std::strcmp(where, "local-static") == 0) static CommandsAtDestruction made{"local-static"};
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return 0;
}

// A child ends within milliseconds. One still there 10 s after the last fork, however busy
// the machine, waits for good (perhaps inside the fork's own hooks): it is ended and counted.
// Returns how many did not end with 0, telling them on the error output.
int ReapChildren(const std::vector<pid_t>& children) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (reaped == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        if (reaped != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    if (failed != 0) std::fprintf(stderr, "%d of %zu children failed\n", failed, children.size());
    return failed;
}

// Uses process-wide state made on first use: "signals" the signal manager, "tid" the thread
// id cache, "log" what a record takes, "context" the global log context, "memory" the reader
// of the memory usage, "level" what a level check takes, "report" what a memory report takes.
void UseState(const std::string& what) {
    if (what == "signals") {
        ovra::SignalsManager::Instance().DoAddHandler(SIGUSR2, [](int) {});
    } else if (what == "log") {
        ovra::log::Submit(ovra::log::LogRecord::Create(ovra::logging::Minimal, L"record"));
    } else if (what == "context") {
        ovra::log::GlobalContext::Get();
    } else if (what == "memory") {
        ovra::Process::MemoryUsage();
    } else if (what == "level") {
        ovra::log::LogRecord::CheckLevel(ovra::logging::Minimal);
    } else if (what == "report") {
        ovra::Process::MemoryUsageReport(L"report", L"");
    } else if (ovra::Process::CurrentProcessTid() != ::getpid()) {
        ::_exit(3);
    }
}

// Makes that state on this thread while another forks again and again; each child uses it
// and ends with 0, or is ended when it waits for good. Ends with 0 when every child did, with
// 1 and the count of the others on the error output otherwise.
int ForkBesideStartMode(const std::string& what) {
    // Records go to the standard output, not to the default pipeline's files.
    ovra::log::Logger::Instance().SetGlobalPipeline(
        std::make_shared<ovra::log::Pipeline>(
            std::make_unique<ovra::log::StdStreamSink>(ovra::log::StdStreamSink::StdOut)),
        true);
    std::atomic<bool> started{false};
    std::atomic<bool> made{false};
    std::atomic<int> forksAfter{0};
    std::vector<pid_t> children;
    std::thread forker([&] {
        started = true;
        while (forksAfter < 20) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                UseState(what);
                ::_exit(0);
            }
            if (pid > 0) children.push_back(pid);
            if (made) ++forksAfter;
        }
    });
    AwaitCondition([&] { return started.load(); });
    if (what == "signals") {
        ovra::SignalsManager::Instance();
    } else {
        UseState(what);
    }
    made = true;
    forker.join();
    return ReapChildren(children) == 0 ? 0 : 1;
}

// The lines of the regular files below `folder` that hold `text`.
int CountLinesWith(const boost::filesystem::path& folder, const std::string& text) {
    int count = 0;
    boost::system::error_code error;
    for (boost::filesystem::recursive_directory_iterator it(folder, error), end;
         !error && it != end; it.increment(error)) {
        if (!boost::filesystem::is_regular_file(it->status())) continue;
        std::ifstream in(it->path().string(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (line.find(text) != std::string::npos) ++count;
        }
    }
    return count;
}

// Writes records on this thread and another through the default pipeline (its text files,
// and a binary package in `packages` added by a sink builder) while three other threads fork
// again and again; each child writes one record of its own through that pipeline and ends
// with 0, or is ended when it waits for good. Ends with 0 when every child did and every
// child's line is in the log files, with 1 and what failed on the error output otherwise.
int ForkBesideRecordsMode(const std::string& packages) {
    ovra::log::RegBuildSinkCallback binary([packages]() -> std::unique_ptr<ovra::log::Sink> {
        return ovra::log::BinaryFileSink::CreateNewInFolder(packages);
    });
    ovra::log::Logger::Instance().ResetGlobalPipeline();
    const std::string mark = "a fork child's record, parent " + std::to_string(::getpid());
    const std::wstring wideMark(mark.begin(), mark.end());
    constexpr int kForkers = 3;
    constexpr int kForksEach = 20;
    std::atomic<int> writing{0};
    std::atomic<int> forkersLeft{kForkers};
    const auto write = [&] {
        ++writing;
        for (int i = 0; forkersLeft.load() > 0; ++i) {
            auto record = ovra::log::LogRecord::Format(ovra::logging::Minimal,
                                                       L"a record written beside forks, %1%", i);
            // Errors go to both text files.
            if (i % 4 == 0) record.SetMessageType(ovra::log::Error);
            ovra::log::Submit(std::move(record));
        }
    };
    std::thread writer(write);
    std::vector<std::vector<pid_t>> children(kForkers);
    std::vector<std::thread> forkers;
    for (int f = 0; f < kForkers; ++f) {
        forkers.emplace_back([&, f] {
            AwaitCondition([&] { return writing.load() == 2; });
            for (int i = 0; i < kForksEach; ++i) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ovra::log::Submit(
                        ovra::log::LogRecord::Create(ovra::logging::Minimal, wideMark));
                    ::_exit(0);
                }
                if (pid > 0) children[f].push_back(pid);
            }
            --forkersLeft;
        });
    }
    write();
    for (auto& forker : forkers) forker.join();
    writer.join();
    std::vector<pid_t> all;
    for (const auto& some : children) all.insert(all.end(), some.begin(), some.end());
    const int failed = ReapChildren(all);
    const int written = CountLinesWith(ovra::logging::LogDirectory(), mark);
    const int expected = static_cast<int>(all.size()) - failed;
    if (failed == 0 && written == expected) return 0;
    std::fprintf(stderr, "%d of %d children's lines written\n", written, expected);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "quick-exit") return QuickExitMode();
    if (mode == "detach" && argc > 2) return DetachMode(argv[2]);
    if (mode == "exit-beside-forks" && argc > 4)
        return ExitBesideForksMode(argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
    if (mode == "exit-step-forks" && argc > 3)
        return ExitStepForksMode(argv[2], std::atoi(argv[3]), argc > 4 ? argv[4] : nullptr);
    if (mode == "fork-beside-start" && argc > 2) return ForkBesideStartMode(argv[2]);
    if (mode == "fork-beside-records" && argc > 2) return ForkBesideRecordsMode(argv[2]);
    std::fprintf(stderr,
                 "usage: %s quick-exit | detach <script> | exit-beside-forks main|handler "
                 "alone|sink|process|forkers|slow-hook <microseconds> | exit-step-forks "
                 "atexit|static|local-static|loader <forks> [library] | fork-beside-start "
                 "signals|tid|log|context|memory|level|report | fork-beside-records <folder>\n",
                 argv[0]);
    return 2;
}
