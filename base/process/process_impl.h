// The implementation behind an ovra::Process handle, for the code of this folder and for
// implementations of other kinds of processes. Includes Boost.Iostreams.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstdint>

#include "base/process/event.h"
#include "base/process/process.h"

namespace ovra {

class Process::Impl {
public:
    class ProcessCloseEvent;

    // `startTime` from detail::ProbeProcessStartTime; `ipc` the IPC flags the process was
    // started with (IPC_PIPES for a process not started here).
    Impl(int pid, int ipc, uint64_t startTime) : ipc(ipc), startTime(startTime), pid(pid) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Closes the streams and their descriptors.
    virtual ~Impl() = default;

    // The process exists and is still the one this handle was made for.
    virtual bool IsRunning() const;
    virtual int GetExitCode() const = 0;
    virtual bool GetExitStatus() const = 0;
    virtual bool Wait(const boost::posix_time::time_duration& limit) = 0;

    InputStream stdIn;
    OutputStream stdOut;
    OutputStream stdErr;
    int ipc;
    // Clock ticks since boot as /proc reports them; 0 when unknown.
    uint64_t startTime;
    int pid;
};

namespace detail {

// The start time of the process (field 22 of "/proc/<pid>/stat"); 0 for a pid below 1 or
// when it cannot be read. Together with the pid it identifies a process across pid reuse.
uint64_t ProbeProcessStartTime(int pid);

// The implementation of a child of this process, registered with the signal manager so
// that it learns of the child's end.
std::unique_ptr<Process::Impl> MakeChildProcessImpl(int pid, int ipc, uint64_t startTime);

}  // namespace detail
}  // namespace ovra
