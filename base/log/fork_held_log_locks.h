// The locks a log record's way takes, held across every fork (ovra::detail::HoldAcrossForks)
// as the C library holds its own: a child forked by any thread beside any record finds them
// free and what they guard whole, and may log. Each part below takes its own locks, none
// waiting past the deadline, and gives back what it took; fork_held_log_locks.cpp takes the
// parts in the order a record takes their locks.
//
// The forking thread holds them from the end of the fork's hooks before it until the start of
// its hooks after it, and meanwhile runs the fork hooks that the program registered before this
// library loaded. What it logs there waits for none of them: a record is made from the heap
// rather than the pool, keeps the log context it has, and is held; the records held are
// delivered once the fork's hooks after it are through, in the parent those made before and
// after the fork, in the child those made in it. A flush meanwhile does nothing.
#pragma once

#include <chrono>

#include "base/process/program_exit_step.h"

namespace ovra::log {
class LogRecord;
}

namespace ovra::log::detail {

using ForkDeadline = std::chrono::steady_clock::time_point;

// Set on the forking thread while it holds the locks (read for every record: initial-exec, as
// the library's other thread-local variables).
[[gnu::tls_model("initial-exec")]] extern thread_local constinit bool t_forkHoldsLogLocks;
inline bool ForkHoldsLogLocks() noexcept { return t_forkHoldsLogLocks; }
// Holds a record the forking thread submits meanwhile (the caller's is left empty). A record
// that cannot be held for want of memory is lost.
void HoldForFork(LogRecord& record) noexcept;

// The logger's lock of the global pipeline.
void TakeGlobalPipelineLock(ForkDeadline deadline);
void GiveBackGlobalPipelineLock(bool inChild);
// The text file sinks': their cached settings, the registry of streams and each stream's.
void TakeLogFileLocks(ForkDeadline deadline);
void GiveBackLogFileLocks(bool inChild);
// The binary package sinks': the list of open sinks and each sink's.
void TakeBinaryPackageLocks(ForkDeadline deadline);
void GiveBackBinaryPackageLocks(bool inChild);
// The process-wide log context's.
void TakeGlobalContextLock(ForkDeadline deadline);
void GiveBackGlobalContextLock(bool inChild);
// The pack allocator's, which every record body and text takes.
void TakePackLock(ForkDeadline deadline);
void GiveBackPackLock(bool inChild);

}  // namespace ovra::log::detail
