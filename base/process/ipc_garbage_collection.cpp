// The load-time sweep of stale named IPC objects. Static objects are built in the order of
// the library's sources: this file comes after the text, date-time, files and process
// sources whose static objects the sweep uses.

#include "base/process/named_mutex.h"
#include "base/process/shared_memory.h"

namespace ovra {
namespace {

// Segments first: their collection takes named mutexes, whose lock files the second sweep
// then removes.
const bool kStaleIpcObjectsCollected = [] {
    CollectSHMGarbage();
    detail::CollectMutexGarbage();
    return true;
}();

}  // namespace
}  // namespace ovra
