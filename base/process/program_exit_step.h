// Included by every header of the libraries, so that each program that includes one takes,
// first thing as it starts, the step that registers the exit's end of the base library's fork
// hooks (see detail::RegisterForkHooksEndAtExit in fork_handler.h). Made there, ahead of the
// program's static objects and exit handlers, the step runs after all of them: forks they make
// on other threads (clean-up commands, say) are not held. Nothing to call. It also refuses a
// compile in an older C++ than C++20 at once (base/config/cxx20_required.h).
#pragma once

#include "base/config/cxx20_required.h"

namespace ovra::detail {

// Registers the exit's step once when `caller` lies in the program itself. A copy of the
// start-up step below in a library of one's own or a plugin registers nothing: a library's
// start-up code runs before the loader registers its finalisation of the libraries, and a step
// registered then would run after it.
void RegisterExitStepOfProgram(const void* caller) noexcept;

}  // namespace ovra::detail

// The libraries' own sources go without: they are no program.
#ifndef OVRA_LIBRARY_SOURCE
// Priority 101 is the first a program may take (lower ones are the compiler's). One copy in
// each source file of the program that includes a header; the first registers the step.
[[gnu::constructor(101), gnu::used]] static void OvraRegisterExitStepOfProgram() {
    ovra::detail::RegisterExitStepOfProgram(
        reinterpret_cast<const void*>(&OvraRegisterExitStepOfProgram));
}
#endif
