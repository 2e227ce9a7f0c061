// fork() for the helper servers tests start (HTTP, FTP, X): the child leads a process group
// of its own, dies with the thread that forked it (PR_SET_PDEATHSIG) and writes its standard
// error to /dev/null. A test that dies without stopping its server then leaves nothing
// behind: no server re-parented to init, and no one holding the test's output pipe, which
// the test runner reads to its end.
//
//   pid_t pid = ovra::test::ForkTestServer();
//   if (pid == 0) { ::execl(...); ::_exit(127); }
//   ...
//   ovra::test::StopTestServer(pid);
//
// The death signal follows the forking thread, not the process: start servers on a thread
// that outlives them (a test's own thread does).
//
// The split runs no fork hooks (_Fork): the library's hooks would start its service threads
// again in a child that only execs, which ThreadSanitizer does not allow. Nor are the locks of
// other threads reset, so the child must not allocate before it execs: make every argument
// before the call.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovra::test {

// As fork(): the child's id in the parent, 0 in the child, -1 on failure. `deathSignal` is
// what the child gets when the forking thread ends.
inline pid_t ForkTestServer(int deathSignal = SIGKILL) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::_Fork();
    if (pid > 0) {
        // Also here, so the group exists for StopTestServer whichever side runs first.
        ::setpgid(pid, pid);
        return pid;
    }
    if (pid < 0) return pid;
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, deathSignal) != 0 || ::getppid() != parent) {
        // Without the signal, or the parent gone before it was set: the server could outlive it.
        ::_exit(127);
    }
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull < 0) ::_exit(127);
    ::dup2(devnull, STDERR_FILENO);
    ::close(devnull);
    return 0;
}

// Sends `signal` to the server's whole process group and waits for the server to end.
inline void StopTestServer(pid_t pid, int signal = SIGKILL) {
    if (pid <= 0) return;
    ::kill(-pid, signal);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace ovra::test
