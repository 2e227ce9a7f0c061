// The locks a log record's way takes, held across every fork (ovra::detail::HoldAcrossForks)
// as the C library holds its own: a child forked by any thread beside any record finds them
// free and what they guard whole, and may log. Each part below takes its own locks, none
// waiting past the deadline, and gives back what it took; fork_held_log_locks.cpp takes the
// parts in the order a record takes their locks.
#pragma once

#include <chrono>

#include "base/process/program_exit_step.h"

namespace ovra::log::detail {

using ForkDeadline = std::chrono::steady_clock::time_point;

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
