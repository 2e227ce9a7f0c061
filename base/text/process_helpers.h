// Process-wide odds and ends: the unit-test switch and local socket pairs.
//
//   #include "base/text/error_log.h"
//   if (ovra::IsUnitTest()) { /* a fake clock, say */ }
//   int fds[2];
//   if (ovra::MakeSocketPair(fds) != 0) ovra::SysError(L"socketpair failed: ");
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra {

// The boolean configuration value "__ovra__unit_test" (false when absent), read on the first
// call and kept: later changes of the configuration are not seen.
bool IsUnitTest();

// Two connected local (Unix) stream sockets in non-blocking mode, in fds[0] and fds[1].
// Returns 0, or -1 with errno set.
int MakeSocketPair(int* fds);

}  // namespace ovra
