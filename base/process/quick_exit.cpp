#include "base/process/quick_exit.h"

#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdlib>

namespace {

std::atomic<bool> g_quickExitInProgress{false};

}  // namespace

void QuickExit(int status) {
    // Never destroyed, since quick_exit does not return: no interruption point inside a
    // handler may throw on a Boost thread.
    boost::this_thread::disable_interruption noInterruption;
    g_quickExitInProgress.exchange(true);
    std::quick_exit(status);
}

namespace ovra {

bool IsQuickExitInProgress() { return g_quickExitInProgress.load(); }

// at_quick_exit ties the registration to this library's shared object.
void OnQuickExit(void (*handler)()) { std::at_quick_exit(handler); }

RegQuickExitCallback::RegQuickExitCallback(void (*handler)()) { OnQuickExit(handler); }

}  // namespace ovra
