// A program that this folder's tests start as a child, for what must happen in a process
// of its own: a quick exit, a parent that ends before the child it started, and an exit
// while another thread forks.
//
//   process_test_helper quick-exit
//   process_test_helper detach <shell script>
//   process_test_helper exit-beside-forks main|handler
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

// Calls exit(0), from main or from a signal handler on the signal thread, while another
// thread forks again and again. Ends with 0 when the exit ends the process.
int ExitBesideForksMode(const std::string& where) {
    const bool fromHandler = where == "handler";
    auto& signals = ovra::SignalsManager::Instance();
    signals.DoAddHandler(SIGUSR1, [fromHandler](int) {
        if (fromHandler) std::exit(0);
    });
    std::thread([] {
        for (;;) {
            const pid_t pid = ::fork();
            if (pid == 0) ::_exit(0);
            if (pid > 0) ::waitpid(pid, nullptr, 0);
            ++g_forks;
        }
    }).detach();
    if (!AwaitCondition([] { return g_forks.load() > 0; })) return 4;
    if (!fromHandler) std::exit(0);
    signals.OnSignal(SIGUSR1);
    AwaitCondition([] { return false; });
    return 5;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "quick-exit") return QuickExitMode();
    if (mode == "detach" && argc > 2) return DetachMode(argv[2]);
    if (mode == "exit-beside-forks" && argc > 2) return ExitBesideForksMode(argv[2]);
    std::fprintf(stderr,
                 "usage: %s quick-exit | detach <script> | exit-beside-forks main|handler\n",
                 argv[0]);
    return 2;
}
