// A program that this folder's tests start as a child, for what must happen in a process
// of its own: a quick exit, and a parent that ends before the child it started.
//
//   process_test_helper quick-exit
//   process_test_helper detach <shell script>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/process/process.h"
#include "base/process/quick_exit.h"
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "quick-exit") return QuickExitMode();
    if (mode == "detach" && argc > 2) return DetachMode(argv[2]);
    std::fprintf(stderr, "usage: %s quick-exit | detach <script>\n", argv[0]);
    return 2;
}
