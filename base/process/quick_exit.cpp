#include "base/process/quick_exit.h"

#include <atomic>
#include <cstdlib>

namespace ovra {

namespace {

constinit std::atomic<bool> g_quickExitInProgress{false};

}  // namespace

bool IsQuickExitInProgress() { return g_quickExitInProgress.load(); }

void OnQuickExit(void (*handler)()) {
    if (handler) std::at_quick_exit(handler);
}

}  // namespace ovra

extern "C" void QuickExit(int status) {
    ovra::g_quickExitInProgress.exchange(true);
    std::quick_exit(status);
}
