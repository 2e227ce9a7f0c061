// QuickExit for the installer's main: the base library's when it offers one; until then
// the standard quick exit after flushing the standard streams, which is what the
// library's version does for a program without quick-exit handlers of its own.
#pragma once

#if __has_include("base/process/quick_exit.h")
#include "base/process/quick_exit.h"
#else
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void QuickExit(int status) {
    std::fflush(nullptr);
    std::quick_exit(status);
}
#endif
