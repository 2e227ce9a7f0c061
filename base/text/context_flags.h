// Per-context state of the text foundation: the trace stack of error texts and the flag
// that marks a context reporting a fatal error. One context per thread.
#pragma once

#include <deque>

namespace ovra::detail {

class InfoStackAgent;

struct TextContextState {
    std::deque<InfoStackAgent*> traceStack;
    bool inAlarmReport = false;
};

TextContextState& CurrentContextState();

}  // namespace ovra::detail
