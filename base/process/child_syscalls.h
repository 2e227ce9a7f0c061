// The system calls a child makes between its split from the caller and the start of its
// program (Process::Run, the tests' helper servers), made straight to the kernel.
//
//   namespace child = ovra::detail::child;
//   void RedirectStdout(int fd) {   // in the child, before it starts its program
//       if (child::Dup2(fd, 1) < 0) child::Exit(127);
//   }
//
// In sanitized builds the child is a copy made without fork hooks, so the sanitizer runtime's
// internal locks are copied as the caller's other threads held them at that moment, and
// nobody in the child ever releases them. The library functions the sanitizers intercept
// (sigaction, sigprocmask, dup2, close, open, write, stat, prctl, _exit...) take such locks;
// syscall() is not intercepted, and none of these functions is instrumented. They neither
// allocate nor touch anything but their arguments, so they also suit a child sharing the
// caller's memory. As in the C library: -1 with errno on failure.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "base/text/sanitizers.h"

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "child_syscalls.h: the kernel's signal action layout below is that of x86-64 and AArch64"
#endif

namespace ovra::detail::child {

OVRA_NOT_INSTRUMENTED inline ssize_t Write(int fd, const void* data, std::size_t size) {
    return syscall(SYS_write, fd, data, size);
}

[[noreturn]] OVRA_NOT_INSTRUMENTED inline void Exit(int code) {
    for (;;) syscall(SYS_exit_group, code);
}

OVRA_NOT_INSTRUMENTED inline int Open(const char* path, int flags) {
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, 0));
}

OVRA_NOT_INSTRUMENTED inline int Close(int fd) { return static_cast<int>(syscall(SYS_close, fd)); }

// Descriptors first..last (inclusive) closed; fails where the kernel lacks close_range.
OVRA_NOT_INSTRUMENTED inline int CloseRange(unsigned first, unsigned last) {
    return static_cast<int>(syscall(SYS_close_range, first, last, 0));
}

// As dup2: dup3 refuses equal descriptors, which dup2 accepts when `from` is open.
OVRA_NOT_INSTRUMENTED inline int Dup2(int from, int to) {
    if (from == to) return syscall(SYS_fcntl, from, F_GETFD) < 0 ? -1 : to;
    return static_cast<int>(syscall(SYS_dup3, from, to, 0));
}

OVRA_NOT_INSTRUMENTED inline int ChangeDir(const char* path) {
    return static_cast<int>(syscall(SYS_chdir, path));
}

OVRA_NOT_INSTRUMENTED inline int SetProcessGroup(pid_t pid, pid_t group) {
    return static_cast<int>(syscall(SYS_setpgid, pid, group));
}

OVRA_NOT_INSTRUMENTED inline pid_t ParentId() { return static_cast<pid_t>(syscall(SYS_getppid)); }

// The signal the child gets when the thread that made it ends (PR_SET_PDEATHSIG).
OVRA_NOT_INSTRUMENTED inline int SetDeathSignal(int signal) {
    return static_cast<int>(syscall(SYS_prctl, PR_SET_PDEATHSIG, signal, 0, 0, 0));
}

// The soft limit on open descriptors; -1 when unknown.
OVRA_NOT_INSTRUMENTED inline int64_t DescriptorLimit() {
    rlimit limit{};
    if (syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit) != 0) return -1;
    return static_cast<int64_t>(limit.rlim_cur);
}

// Whether `path` is a regular file the caller may not execute.
OVRA_NOT_INSTRUMENTED inline bool IsNonExecutableFile(const char* path) {
    struct stat status {};
    return syscall(SYS_newfstatat, AT_FDCWD, path, &status, 0) == 0 && S_ISREG(status.st_mode) &&
           syscall(SYS_faccessat, AT_FDCWD, path, X_OK) != 0;
}

// The kernel's form of a signal action, not the C library's.
struct KernelSignalAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

// Whether a handler catches `signal`, in the kernel's view: under the thread sanitizer that
// is its own handler standing in for the program's. False where the signal cannot be asked.
OVRA_NOT_INSTRUMENTED inline bool IsSignalCaught(int signal) {
    KernelSignalAction current{};
    if (syscall(SYS_rt_sigaction, signal, nullptr, &current, sizeof current.mask) != 0)
        return false;
    return current.handler != SIG_IGN && current.handler != SIG_DFL;
}

OVRA_NOT_INSTRUMENTED inline int SetSignalDefault(int signal) {
    KernelSignalAction defaults{};
    defaults.handler = SIG_DFL;
    return static_cast<int>(
        syscall(SYS_rt_sigaction, signal, &defaults, nullptr, sizeof defaults.mask));
}

OVRA_NOT_INSTRUMENTED inline int UnblockAllSignals() {
    const uint64_t none = 0;
    return static_cast<int>(syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none));
}

OVRA_NOT_INSTRUMENTED inline int Execute(const char* program, char* const* argv,
                                         char* const* envp) {
    return static_cast<int>(syscall(SYS_execve, program, argv, envp));
}

}  // namespace ovra::detail::child
