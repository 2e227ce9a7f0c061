// Starting the helper servers tests run (HTTP, FTP, X): the server leads a process group of
// its own, dies with the thread that started it (PR_SET_PDEATHSIG) and writes its standard
// error to /dev/null. A test that dies without stopping its server then leaves nothing
// behind: no server re-parented to init, and no one holding the test's output pipe, which
// the test runner reads to its end.
//
//   const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
//   pid_t pid = ovra::test::StartTestServer(argv, outputPipe);
//   ...
//   ovra::test::StopTestServer(pid);
//
// The death signal follows the starting thread, not the process: start servers on a thread
// that outlives them (a test's own thread does).
//
// The split runs no fork hooks (_Fork): the library's hooks would start its service threads
// again in a child that only execs, which ThreadSanitizer does not allow. Nor are the locks of
// other threads reset, the sanitizers' included: the child runs no code of the caller and
// makes only the system calls of child_syscalls.h before it runs the server.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/process/child_syscalls.h"
#include "base/text/sanitizers.h"

namespace ovra::detail {

[[noreturn]] OVRA_NOT_INSTRUMENTED inline void RunTestServerChild(pid_t parent,
                                                                  const char* const* argv,
                                                                  int output, int deathSignal) {
    child::SetProcessGroup(0, 0);
    // Without the signal, or the parent gone before it was set: the server could outlive it.
    if (child::SetDeathSignal(deathSignal) != 0 || child::ParentId() != parent) child::Exit(127);
    const int devnull = child::Open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull < 0 || child::Dup2(output >= 0 ? output : devnull, STDOUT_FILENO) < 0 ||
        child::Dup2(devnull, STDERR_FILENO) < 0)
        child::Exit(127);
    // The C library's own search of the path: no call the sanitizers intercept, no allocation.
    ::execvp(argv[0], const_cast<char* const*>(argv));
    child::Exit(127);
}

}  // namespace ovra::detail

namespace ovra::test {

// Starts the program argv[0] (looked up in PATH when it holds no slash) with the arguments
// `argv`, ended by a null pointer, as a helper server; `output` becomes its standard output
// (-1: /dev/null), and only descriptors without close-on-exec reach it. `deathSignal` is what
// the server gets when the starting thread ends. The server's id, or -1 when it could not be
// split off; a program that cannot be run ends with 127.
inline pid_t StartTestServer(const char* const* argv, int output = -1, int deathSignal = SIGKILL) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::_Fork();
    if (pid == 0) ovra::detail::RunTestServerChild(parent, argv, output, deathSignal);
    // Also here, so the group exists for StopTestServer whichever side runs first.
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
}

// Sends `signal` to the server's whole process group and waits for the server to end.
inline void StopTestServer(pid_t pid, int signal = SIGKILL) {
    if (pid <= 0) return;
    ::kill(-pid, signal);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace ovra::test
