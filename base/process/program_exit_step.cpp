// Compiled into every program that links the base library (see base/process/CMakeLists.txt),
// never into a library: the loader runs a library's start-up code before it registers its own
// finalisation of the libraries, and the exit runs what that code registers only after it.
#include "base/process/fork_handler.h"

namespace {

// The first start-up step a program may take (priorities below 101 are the compiler's), ahead
// of its static objects and of any exit handler it registers: the exit's step that ends the
// fork hooks then runs after them all, so forks that they make on other threads are not held.
[[gnu::constructor(101)]] void RegisterForkHooksEndBeforeTheProgram() {
    ovra::detail::RegisterForkHooksEndAtExit();
}

}  // namespace
