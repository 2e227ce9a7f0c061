// Ending the process through a quick exit: the registered quick-exit handlers run, in
// reverse order of registration, and the process ends without running static destructors
// or atexit handlers, so process-wide singletons are never torn down under threads that
// may still use them.
//
//   void FlushLogFiles() { /* write out what is buffered */ }
//   int MainImpl(int argc, char** argv) { return 0; }   // the program's work
//   static ovra::RegQuickExitCallback flushOnExit(&FlushLogFiles);
//   int main(int argc, char** argv) { QuickExit(MainImpl(argc, argv)); }
#pragma once

#include "base/process/program_exit_step.h"

// Sets the quick-exit flag, runs the quick-exit handlers on the calling thread and ends the
// process with `status`. Other threads are neither stopped nor joined. Exported under its
// plain C name.
extern "C" [[noreturn]] void QuickExit(int status);

namespace ovra {

// True from the moment QuickExit starts until the process ends; false before.
bool IsQuickExitInProgress();

// Registers a handler that QuickExit runs; a handler registered twice runs twice. Handlers
// must not wait for threads that may be blocked. A failed registration is not reported.
void OnQuickExit(void (*handler)());

// Registers a handler as OnQuickExit does, for objects at namespace scope whose
// construction at load time registers it.
class RegQuickExitCallback {
public:
    explicit RegQuickExitCallback(void (*handler)());
};

}  // namespace ovra
