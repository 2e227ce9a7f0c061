// Fork hooks that stay in the C library's list of fork hooks for the whole life of the
// process, for the libraries' own pthread_atfork needs.
//
//   void ForgetCachedTid() { /* the child's thread has an id of its own */ }
//   void InstallForkHooks() {
//       ovra::detail::AddProcessForkHooks(nullptr, nullptr, &ForgetCachedTid);
//   }
//
// pthread_atfork files its hooks under the library that calls it, and the C library drops
// them from its list when the exit finalises that library, after the exit handlers. Its fork
// runs each hook with that list unlocked and goes on from the hook's place in the list, so a
// fork that another thread makes meanwhile aborts the process ("Fatal glibc error: array
// index 0 not less than array length 0") when the list shrinks under a hook it runs. Hooks
// filed here are never dropped; the base library is never unloaded, so their code stays.
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// Adds the three hooks (any may be null) to those every fork of the process runs. Returns 0
// or the error number of the C library (ENOMEM).
int AddProcessForkHooks(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace ovra::detail
