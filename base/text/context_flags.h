// Per-context state of the text foundation: the trace stack of error texts and the flag
// that marks a context reporting a fatal error. Kept in the context-specific storage, so a
// context is whatever the registered storage distinguishes (by default a thread); the
// state is made on first use and destroyed with its context.
#pragma once

#include <deque>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

class InfoStackAgent;

struct TextContextState {
    std::deque<InfoStackAgent*> traceStack;
    bool inAlarmReport = false;
};

// Never null. While static objects are destroyed at exit (no storage left) the calling
// thread gets a state of its own outside the storage.
TextContextState& CurrentContextState();

}  // namespace ovra::detail
