// The load-time sweep of stale named IPC objects. This file comes last in the library's
// sources, so the sweep runs after every other static object of the library is built.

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
