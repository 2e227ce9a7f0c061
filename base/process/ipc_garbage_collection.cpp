// The load-time sweep of stale named IPC objects. Static objects are built in the order of
// the library's sources: this file comes after the text, date-time, files and process
// sources whose static objects the sweep uses.

#include "base/process/named_mutex.h"
#include "base/process/pipe_folder.h"
#include "base/process/shared_memory.h"

namespace ovra {
namespace {

// Segments and FIFOs first: their collections judge by named mutexes, whose lock files the
// last sweep then removes.
const bool kStaleIpcObjectsCollected = [] {
    CollectSHMGarbage();
    pipe::detail::CollectPipeGarbage();
    detail::CollectMutexGarbage();
    return true;
}();

}  // namespace
}  // namespace ovra
