#include "base/log/fork_held_log_locks.h"

#include "base/process/fork_handler.h"

namespace ovra::log::detail {

namespace {

// In a record's order: the logger hands the record to a sink's pipeline, the sinks take their
// own locks, and a record raised inside a sink takes the log context's and the allocator's.
// No lock of a later part is held while one of an earlier part is taken, so a fork that takes
// them in this order meets no thread that holds one it waits for while waiting for one it holds.
void TakeRecordLocks(ForkDeadline deadline) {
    TakeGlobalPipelineLock(deadline);
    TakeLogFileLocks(deadline);
    TakeBinaryPackageLocks(deadline);
    TakeGlobalContextLock(deadline);
    TakePackLock(deadline);
}

void GiveBackRecordLocks(bool inChild) {
    GiveBackPackLock(inChild);
    GiveBackGlobalContextLock(inChild);
    GiveBackBinaryPackageLocks(inChild);
    GiveBackLogFileLocks(inChild);
    GiveBackGlobalPipelineLock(inChild);
}

// Registered as this library loads, before any thread of the program can fork.
[[maybe_unused]] const bool g_recordLocksHeldAcrossForks = [] {
    try {
        ovra::detail::HoldAcrossForks({&TakeRecordLocks, &GiveBackRecordLocks});
    } catch (...) {
    }
    return true;
}();

}  // namespace

}  // namespace ovra::log::detail
