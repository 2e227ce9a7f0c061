// Where this process keeps its machine-wide IPC objects. Normally in the places every program
// of the library shares: named-mutex lock files in "/tmp/.ovra_mtx" and shared-memory objects
// "ovra_shm_" + key. A program whose objects must never meet the others' (test programs
// running side by side: each one's library load sweeps stale objects, and would remove what
// another test left on purpose) sets the environment variable "OVRA_IPC_NAMESPACE" to a word
// of 1 to 32 ASCII letters and digits. Its lock folder is then "/tmp/.ovra_mtx_" + word, its
// shared-memory objects start with word + "_", and the sweeps look only there. Any other
// value is ignored. The marker semaphores of named mutexes keep their names: they are found
// only through lock files.
//
//  OVRA_IPC_NAMESPACE=t4242 ./program    # lock files in /tmp/.ovra_mtx_t4242
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// The word in use, read from the environment on every call; empty for the shared places.
std::string IpcNamespace();

}  // namespace ovra::detail
