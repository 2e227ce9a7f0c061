// ovra::Process: a child process of this program and, through its static members, facts
// about the calling process itself.
//
//   int tid = ovra::Process::CurrentProcessTid();
//   uint64_t rss = ovra::Process::MemoryUsage();
#pragma once

#include <cstdint>
#include <string>

namespace ovra {

class Process {
public:
    // The id of this process (getpid); never fails.
    static int CurrentProcessPid();
    // The kernel thread id of the calling thread (gettid); never fails.
    static int CurrentProcessTid();
    // Resident memory of this process in bytes (resident pages of "/proc/self/statm" times
    // the page size); 0 when that file cannot be read.
    static uint64_t MemoryUsage();
    // The value of an environment variable, decoded from UTF-8 (U+FFFD for invalid bytes);
    // empty when it is not set.
    static std::wstring GetEnvVar(const std::wstring& name);
};

}  // namespace ovra
