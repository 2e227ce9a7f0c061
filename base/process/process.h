// ovra::Process: a child process started here, or any process opened by its id: start it,
// read and write its standard streams, wait for its end with a time limit, read its exit
// code, stop it; plus what the calling process knows about itself (ids, user, memory use,
// environment).
//
//   #include <boost/date_time/posix_time/posix_time_types.hpp>
//   #include <boost/iostreams/device/file_descriptor.hpp>
//   #include <boost/iostreams/stream.hpp>
//   #include <iostream>
//   #include <string>
//   #include <vector>
//   int main() {
//       ovra::Process rpm = ovra::Process::Run(L"rpm", {L"-qa"}, ovra::IPC_PIPES, L"", false);
//       // A failed read raises std::ios_base::failure, and so does the read that meets the
//       // end of the output: let the end show in the stream's state instead.
//       rpm.StdOut().exceptions(std::ios_base::badbit);
//       std::vector<std::string> packages;
//       for (std::string line; std::getline(rpm.StdOut(), line);) packages.push_back(line);
//       if (!rpm.Wait(boost::posix_time::seconds(60)) || rpm.GetExitCode() != 0) return 1;
//       std::cout << packages.size() << " packages\n";
//   }
//
// A process is identified by its id together with its start time, so a handle never acts
// on a process that reused the id. A child whose handle is dropped goes on running and is
// reaped by the signal thread when it ends: detached children leave no zombies.
//
// SIGCHLD belongs to the signal manager (base/process/signals_manager.h) from the first start
// (or Open) of a child on: that start and every later one install its handler again, in
// place of whatever the program installed, which is neither kept nor called, and unblock
// SIGCHLD in the starting thread. No other signal is taken unless the program registers a
// handler for it there. The manager reaps only the children it is told of, so a child the
// program starts itself (fork, posix_spawn) is left to the program, which learns of its end
// by registering ovra::SigChldHandler(pid, callback) with the manager (the callback runs once,
// on the signal thread, and registers or removes no child handler) or by waiting for that id
// itself (waitpid(pid, ...), or a pidfd from pidfd_open that an event loop polls). It must not
// wait for any child (wait(), waitpid(-1, ...)), ignore SIGCHLD or set SA_NOCLDWAIT: the
// libraries' children would go with it, their exit code then 10000.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/process/event.h"
#include "base/process/run_params.h"

namespace boost {
namespace posix_time {
class time_duration;
}
namespace iostreams {
class file_descriptor_sink;
class file_descriptor_source;
template <typename Device, typename Tr, typename Alloc>
struct stream;
}  // namespace iostreams
}  // namespace boost

namespace ovra {

class Process {
public:
    class Impl;
    // Named from the child's side: the parent writes the child's input and reads its
    // output. Users of their members include <boost/iostreams/stream.hpp> and
    // <boost/iostreams/device/file_descriptor.hpp>.
    using InputStream = boost::iostreams::stream<boost::iostreams::file_descriptor_sink,
                                                 std::char_traits<char>, std::allocator<char>>;
    using OutputStream = boost::iostreams::stream<boost::iostreams::file_descriptor_source,
                                                  std::char_traits<char>, std::allocator<char>>;

    // GetExitCode of a process that has not ended (or whose end has not been reported yet).
    // No ended process has this code: real codes are 0-255, 1000 + signal, or 10000.
    static constexpr int kExitCodeNotEnded = -1;

    // An empty handle: not valid, pid 0, not running.
    Process();
    // Adopts an implementation.
    explicit Process(Impl* impl);
    // The source is left empty: only destruction and assignment are allowed on it.
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Closes the streams; neither stops nor waits for the process.
    ~Process();

    // --- Starting. Every start blocks until the child runs its program or has failed, and
    // throws ovra::Exception with the reason, also for failures inside the child before its
    // program runs (a missing or not executable program, a bad working folder). Program
    // path and folder are converted in the file-system encoding, arguments and environment
    // in UTF-8; text that cannot be converted fails the start. Nothing else detaches the
    // child: it stays in the caller's session and, unless breakaway is set, its group.

    static Process Run(const RunParams& params);
    static Process Run(const std::wstring& command, const std::vector<std::wstring>& args, int ipc,
                       const std::wstring& currentDir, bool breakaway);
    static Process Run(const std::wstring& command, const std::vector<std::wstring>& args,
                       const std::vector<std::wstring>& environment, int ipc,
                       const std::wstring& currentDir, bool breakaway);
    // "sh -c commandLine"; `environment` is the child's environment (empty: inherited).
    static Process RunInConsole(const std::wstring& commandLine,
                                const std::vector<std::wstring>& environment, int ipc,
                                const std::wstring& currentDir, bool breakaway);
    // Starts the child and drops its handle; true when it started (a failure throws).
    static bool StartDetached(const RunParams& params);
    // The same with all three standard descriptors on "/dev/null" and no own group.
    static bool StartDetached(const std::wstring& command, const std::vector<std::wstring>& args,
                              const std::wstring& currentDir);
    static bool StartDetached(const std::wstring& command, const std::vector<std::wstring>& args,
                              const std::vector<std::wstring>& environment,
                              const std::wstring& currentDir);

    // Whether the handle holds a process (pid not 0).
    bool IsValid() const;
    int Pid() const;
    // The child's standard streams, open only for a child started with IPC_PIPES. Unless
    // IPC_NONBLOCK is set, a failing read throws std::ios_base::failure, and so does a
    // read that finds the end of the output. Each stream may be used by one thread at a
    // time; the child sees the end of its input once StdIn() is closed.
    InputStream& StdIn();
    OutputStream& StdOut();
    OutputStream& StdErr();
    // Does nothing.
    void Close();

    // --- Supervision. None of these throws for a missing or foreign process.

    bool IsRunning() const;
    // True when the process has ended within `limit` (pos_infin: no limit); false when the
    // limit passed first or waiting failed. A child is woken by its SIGCHLD; a process that
    // is no child of this one is polled every 250 ms.
    bool Wait(const boost::posix_time::time_duration& limit);
    // For an ended child: its exit status after a normal exit, 1000 + the signal number
    // after a signal, 10000 otherwise (also when it was reaped elsewhere). While the
    // process has not ended: kExitCodeNotEnded. A process that is no child of this one ends
    // with an unknown code, read as 0.
    int GetExitCode() const;
    // True when the child has ended, but not normally; false otherwise, also before its end.
    bool GetExitStatus() const;
    // SIGTERM, up to 10 s of waiting, then SIGKILL and waiting without limit. True when the
    // process has ended (or was not running); false when a signal could not be sent.
    bool Kill();
    // SIGKILL, resp. SIGSEGV, to the process if it is still the same one; nothing else.
    void SendKillSignal();
    void SendSigsegvSignal();
    // An event that becomes set, through its Wait, once the process has ended.
    Event Finished() const;
    // A handle of the process with this id: a child of this process is watched as if
    // started here (without streams), any other process is polled. The process need not
    // exist: a handle of nothing is not running.
    static Process Open(int pid);

    // --- The calling process.

    static int CurrentProcessPid();
    // The kernel id of the calling thread.
    static int CurrentProcessTid();
    static int CurrentProcessSid();
    // The display number of the graphical session from DISPLAY ("host:12.0" gives 12); -1
    // without a display number. Throws ovra::Exception (code 0) for a DISPLAY whose only
    // dot lies before the colon, and ovra::DeStringifyError for a number that is no int.
    static int CurrentProcessGuiSid();
    // The login name; empty when the system has none.
    static std::wstring UserName();
    // Resident and shared size of the calling process, in bytes; 0 when unknown. Cheap:
    // one read of a descriptor kept open.
    static uint64_t MemoryUsage();
    static uint64_t SharedMemoryUsage();
    // Writes "[Memory consumption][tag] <MB> MB <message>" to the log at the minimal level.
    static void MemoryUsageReport(const std::wstring& message, const std::wstring& tag);
    // Whether a signal could be sent to the process (one the caller may not signal counts
    // as not alive).
    static bool IsProcessAlive(int pid);
    // The environment, "name=value" per entry, in the system's order. Throws the decoding
    // error for an entry that is not UTF-8.
    static std::vector<std::wstring> GetEnvVars();
    // The value of one environment variable (UTF-8 in the environment); empty when it is
    // unset or empty. Throws the encoding error for a name or value that is not valid text.
    static std::wstring GetEnvVar(const std::wstring& name);
    // GetEnvVars() followed by the entries; nothing is replaced or removed.
    static std::vector<std::wstring> AddEnvVars(const std::vector<std::wstring>& entries);
    static std::vector<std::wstring> AddEnvVar(const std::wstring& entry);
    static std::ostream& PipeOut();
    static std::istream& PipeIn();

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
