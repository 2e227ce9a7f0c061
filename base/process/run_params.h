// ovra::RunParams: what ovra::Process::Run starts: program, arguments, environment, the
// child's standard streams, working folder and an own process group.
//
//   #include "base/process/process.h"
//   auto params = ovra::RunParams(L"rpm", {L"-qa"}).SetIPC(ovra::IPC_PIPES);
//   ovra::Process rpm = ovra::Process::Run(params);
#pragma once

#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

// Flags of the child's standard streams (other bits are ignored).
enum IPCFlags : int {
    // Three pipes: the child's descriptors 0, 1 and 2 are connected to them and the parent
    // uses them through StdIn, StdOut and StdErr. Without this bit all three are connected to
    // "/dev/null" and the streams stay closed.
    IPC_PIPES = 1,
    // With IPC_PIPES: all six pipe ends are non-blocking and the streams throw nothing.
    IPC_NONBLOCK = 8,
    // Without IPC_PIPES: the child's descriptor 1 stays the caller's standard output.
    IPC_KEEP_STDOUT = 32,
};

class RunParams {
public:
    // `command` is the program; a name without a slash is looked up in the search path.
    // `args` follow the program name. Every other field has its default.
    RunParams(std::wstring command, std::vector<std::wstring> args);

    // "sh" with the arguments "-c" and `commandLine`; every other field at its default.
    static RunParams BuildConsoleRunParams(const std::wstring& commandLine);

    const std::wstring& Command() const { return command_; }
    const std::vector<std::wstring>& Args() const { return args_; }
    // Entries "name=value"; empty means the child inherits the caller's environment.
    std::vector<std::wstring> Environment() const { return environment_; }
    // Entries "name=value" handed to the child byte for byte, for an environment that is not
    // all text (the caller's own may hold values that are not UTF-8). When not empty they
    // take the place of Environment(); an entry holding a NUL fails the start.
    const std::vector<std::string>& EnvironmentBytes() const { return environmentBytes_; }
    // Empty means the child keeps the caller's working folder.
    std::wstring CurrentDir() const { return currentDir_; }
    // IPCFlags; IPC_PIPES by default.
    int IPC() const { return ipc_; }
    // True: the child leads a new process group of its own.
    bool BreakawayFromJob() const { return breakawayFromJob_; }

    RunParams& SetEnvironment(std::vector<std::wstring> environment);
    RunParams& SetEnvironmentBytes(std::vector<std::string> environment);
    RunParams& SetIPC(int ipc);
    RunParams& SetCurrentDir(std::wstring currentDir);
    RunParams& SetBreakawayFromJob(bool breakaway);

private:
    std::wstring command_;
    std::vector<std::wstring> args_;
    std::vector<std::wstring> environment_;
    std::vector<std::string> environmentBytes_;
    int ipc_ = IPC_PIPES;
    std::wstring currentDir_;
    bool breakawayFromJob_ = false;
};

}  // namespace ovra
