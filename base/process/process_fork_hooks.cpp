#include "base/process/process_fork_hooks.h"

// What pthread_atfork calls, with the address of the caller's library. A null one files the
// hooks under the program itself, whose hooks no finalisation drops.
extern "C" int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(),
                                 void* dsoHandle);

namespace ovra::detail {

int AddProcessForkHooks(void (*prepare)(), void (*parent)(), void (*child)()) {
    return __register_atfork(prepare, parent, child, nullptr);
}

}  // namespace ovra::detail
