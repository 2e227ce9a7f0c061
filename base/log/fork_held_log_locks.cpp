#include "base/log/fork_held_log_locks.h"

#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/log/log_context.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/process/fork_handler.h"

namespace ovra::log::detail {

[[gnu::tls_model("initial-exec")]] thread_local constinit bool t_forkHoldsLogLocks = false;

namespace {

struct HeldRecord {
    LogRecord record;
    bool madeInChild;
};

// All of the forking thread's: the process it forked from, and the records it holds, made on
// first need (plain pointers, usable until the thread's very end).
[[gnu::tls_model("initial-exec")]] thread_local constinit pid_t t_forkingPid = 0;
[[gnu::tls_model("initial-exec")]] thread_local constinit std::vector<HeldRecord>* t_held = nullptr;

// In a record's order: the logger hands the record to a sink's pipeline, the sinks take their
// own locks, and a record raised inside a sink takes the log context's and the allocator's.
// No lock of a later part is held while one of an earlier part is taken, so a fork that takes
// them in this order meets no thread that holds one it waits for while waiting for one it holds.
void TakeRecordLocks(ForkDeadline deadline) {
    t_forkingPid = ::getpid();
    t_forkHoldsLogLocks = true;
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
    t_forkHoldsLogLocks = false;
}

// A child delivers only its own records: those made before the fork are the parent's. Its
// records were made before its log context told its own process id.
void DeliverHeldRecords(bool inChild) {
    const std::unique_ptr<std::vector<HeldRecord>> held(std::exchange(t_held, nullptr));
    if (!held) return;
    for (HeldRecord& kept : *held) {
        if (kept.madeInChild != inChild) continue;
        const auto& global = kept.record.GetGlobalContext();
        if (inChild && global && global->pid == t_forkingPid)
            kept.record.SetGlobalContext(GlobalContext::GetOrCreate());
        Submit(std::move(kept.record));
    }
}

// Registered as this library loads, before any thread of the program can fork.
[[maybe_unused]] const bool g_recordLocksHeldAcrossForks = [] {
    try {
        ovra::detail::HoldAcrossForks(
            {&TakeRecordLocks, &GiveBackRecordLocks, &DeliverHeldRecords});
    } catch (...) {
    }
    return true;
}();

}  // namespace

void HoldForFork(LogRecord& record) noexcept {
    try {
        if (!t_held) t_held = new std::vector<HeldRecord>();
        t_held->push_back({std::move(record), ::getpid() != t_forkingPid});
    } catch (...) {
    }
}

}  // namespace ovra::log::detail
