// The library's quick exit: the process ends with a status code after running the
// registered quick-exit handlers, without running static destructors or atexit handlers,
// so that process-wide singletons are not torn down under threads that still use them.
//
//   ovra::OnQuickExit(&FlushMyFiles);
//   QuickExit(0);   // FlushMyFiles runs, then the process ends
#pragma once

// Sets the in-progress flag, runs the handlers (the last registered first) on the calling
// thread and ends the process with `status`. Never returns.
extern "C" [[noreturn]] void QuickExit(int status);

namespace ovra {

// Whether the process is ending through QuickExit.
bool IsQuickExitInProgress();
// Registers a handler for QuickExit; one registered twice runs twice.
void OnQuickExit(void (*handler)());

// Registers a handler at construction, for objects at namespace scope.
class RegQuickExitCallback {
public:
    explicit RegQuickExitCallback(void (*handler)()) { OnQuickExit(handler); }
};

}  // namespace ovra
