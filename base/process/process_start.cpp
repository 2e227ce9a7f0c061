// Starting children (ovra::Process::Run and the forms built on it).
//
// The child is split off with clone(CLONE_VM | CLONE_VFORK) on a stack of its own, the way
// posix_spawn does it: the calling thread sleeps until the child runs its program or has
// ended, while the caller's other threads keep running in the memory the child shares. So
// everything the child needs (argument and environment arrays, descriptors) is prepared
// here before the split, and the child makes only system calls, straight to the kernel
// (child_syscalls.h), in code the sanitizers do not instrument. A failure in the child is
// reported to the parent over a close-on-exec status pipe as a step and an errno value;
// the parent turns it into the message, logs it and throws.
//
// The program is executed as it is, never through a shell: a file the kernel cannot run
// (no "#!" line, empty) fails the start instead of being handed to /bin/sh, so a broken
// program never counts as started. A name without a slash is looked up in the search path
// here in the parent; the child runs the file found.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/process/child_syscalls.h"
#include "base/process/exception_text.h"
#include "base/process/process_impl.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/sanitizers.h"

namespace ovra {
namespace {

// ---------------------------------------------------------------------------------------
// Preparation in the parent.

class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~OwnedFd() { Reset(); }

    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct FdPipe {
    OwnedFd read;
    OwnedFd write;
};

// Keeps the descriptor off 0, 1 and 2, where the child's dup2 calls would overwrite it
// (possible only when the caller runs with a standard descriptor closed).
bool MoveAboveStdio(OwnedFd& fd) {
    if (fd.Get() > 2) return true;
    const int moved = fcntl(fd.Get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    fd = OwnedFd(moved);
    return true;
}

// Close-on-exec, so that no other program started meanwhile, by any means, keeps an end
// open (which would hide the end of the child's output from us).
bool MakePipe(FdPipe& pipe, int extraFlags) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | extraFlags) != 0) return false;
    pipe.read = OwnedFd(fds[0]);
    pipe.write = OwnedFd(fds[1]);
    return MoveAboveStdio(pipe.read) && MoveAboveStdio(pipe.write);
}

std::wstring SystemText(int error) {
    errno = error;
    return GetSysErrorMsg();
}

// The byte form of a text handed to the child; throws on text without one.
std::string ChildBytes(const std::wstring& text, Encoding::Type encoding) {
    // A NUL would silently cut the argument short in the child.
    if (text.find(L'\0') != std::wstring::npos) throw Exception(L"Текст содержит нулевой символ");
    return EncodeString(text.data(), text.size(), encoding, ExceptionThrowPolicy());
}

bool IsExecutableFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The file to execute for `program`: itself when it holds a slash; otherwise the first
// executable regular file of that name in the caller's PATH ("/bin:/usr/bin" when unset;
// empty entries, which would mean the working folder, are skipped), or else the first file
// of that name at all, whose start then fails with the reason. Empty when there is none.
std::string ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    if (program.empty()) return std::string();
    const char* variable = std::getenv("PATH");
    const std::string path = variable ? variable : "/bin:/usr/bin";
    std::string existing;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            const std::string candidate = path.substr(start, end - start) + "/" + program;
            if (IsExecutableFile(candidate)) return candidate;
            struct stat status {};
            if (existing.empty() && stat(candidate.c_str(), &status) == 0 &&
                S_ISREG(status.st_mode))
                existing = candidate;
        }
        start = end + 1;
    }
    return existing;
}

struct CStringArray {
    std::vector<std::string> storage;
    std::vector<char*> pointers;

    void Add(std::string text) { storage.push_back(std::move(text)); }
    char* const* Seal() {
        pointers.clear();
        for (auto& text : storage) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// ---------------------------------------------------------------------------------------
// The child. Runs on its own stack in memory shared with the parent: system calls only.

enum class ChildStep : int32_t { Redirect = 1, ChangeDir = 2, Exec = 3, NotExecutable = 4 };

struct ChildReport {
    ChildStep step;
    int32_t error;
};

struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* currentDir;  // null: keep the caller's
    int stdio[3];            // what goes onto descriptors 0, 1, 2; -1 leaves it as it is
    int statusFd;
    bool breakaway;
    int firstProgramSignal;  // SIGRTMIN, read before the split: it is a library call
};

[[noreturn]] OVRA_NOT_INSTRUMENTED void ReportAndExit(int statusFd, ChildStep step, int error) {
    const ChildReport report{step, error};
    while (detail::child::Write(statusFd, &report, sizeof report) < 0 && errno == EINTR) {
    }
    detail::child::Exit(1);
}

OVRA_NOT_INSTRUMENTED void ResetSignalDispositions(int firstProgramSignal) {
    for (int signal = 1; signal < NSIG; ++signal) {
        // The C library keeps these for itself and refuses to change them.
        if (signal >= __SIGRTMIN && signal < firstProgramSignal) continue;
        const bool caught = detail::child::IsSignalCaught(signal);
        // The parent's handlers must not run here, in memory the parent shares; ignored
        // signals stay ignored in the program, except the two it must get.
        if (!caught && signal != SIGTERM && signal != SIGCHLD) continue;
        detail::child::SetSignalDefault(signal);
    }
}

// Closes every descriptor from 3 up except `keep`.
OVRA_NOT_INSTRUMENTED void CloseOtherDescriptors(int keep) {
    const bool closed = (keep <= 3 || detail::child::CloseRange(3, keep - 1) == 0) &&
                        detail::child::CloseRange(keep + 1, ~0U) == 0;
    if (closed) return;
    const int64_t last = detail::child::DescriptorLimit();
    for (int fd = 3; fd < last; ++fd) {
        if (fd != keep) detail::child::Close(fd);
    }
}

OVRA_NOT_INSTRUMENTED int ChildMain(void* argument) {
    const ChildPlan& plan = *static_cast<const ChildPlan*>(argument);
    ResetSignalDispositions(plan.firstProgramSignal);
    for (int target = 0; target < 3; ++target) {
        if (plan.stdio[target] >= 0 && detail::child::Dup2(plan.stdio[target], target) < 0)
            ReportAndExit(plan.statusFd, ChildStep::Redirect, errno);
    }
    // Nothing but the standard descriptors survives into the program, also none that
    // other threads opened meanwhile without close-on-exec.
    CloseOtherDescriptors(plan.statusFd);
    if (plan.currentDir && detail::child::ChangeDir(plan.currentDir) != 0)
        ReportAndExit(plan.statusFd, ChildStep::ChangeDir, errno);
    if (plan.breakaway) detail::child::SetProcessGroup(0, 0);
    detail::child::UnblockAllSignals();
    detail::child::Execute(plan.program, plan.argv, plan.envp);
    const int error = errno;
    // A program file is never made executable behind the caller's back: say what is wrong.
    if (error == EACCES && detail::child::IsNonExecutableFile(plan.program))
        ReportAndExit(plan.statusFd, ChildStep::NotExecutable, error);
    ReportAndExit(plan.statusFd, ChildStep::Exec, error);
}

// The child's stack: the child makes only system calls, so a fixed size will do.
class ChildStack {
public:
    ChildStack() {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = (256 * 1024 + page - 1) / page * page;
        void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
        memory_ = memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
    }
    ~ChildStack() {
        if (memory_) munmap(memory_, size_);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;

    bool IsValid() const { return memory_ != nullptr; }
    void* Top() const { return memory_ + size_; }  // stacks grow down

private:
    char* memory_ = nullptr;
    std::size_t size_ = 0;
};

// Splits off the child; -1 with errno on failure. No signal handler of the caller may run
// in the child while it shares the caller's memory, so all signals are blocked across the
// split; the child sets its own mask before it runs the program.
int SplitChild(ChildPlan& plan) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
#if defined(OVRA_THREAD_SANITIZER) || defined(OVRA_ADDRESS_SANITIZER)
    // ThreadSanitizer keeps its state in the thread's TLS, which a CLONE_VM child would
    // share and corrupt; AddressSanitizer does not know a stack it did not make and reports
    // the child's frames on it as out of bounds. Sanitized builds split with a copy that
    // runs no fork hooks; the sanitizers' locks are then copied as other threads held them,
    // which is why the child never calls into their runtime.
    const int pid = _Fork();
    if (pid == 0) ChildMain(&plan);
#else
    ChildStack stack;
    if (!stack.IsValid()) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return -1;
    }
    const int pid = clone(&ChildMain, stack.Top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
#endif
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return pid;
}

std::wstring DescribeReport(const ChildReport& report, const std::wstring& command) {
    const std::wstring startFailed =
        L"Не удалось запустить дочерний процесс [ " + command + L" ]: ";
    switch (report.step) {
        case ChildStep::Redirect:
            return L"Не удалось перенаправить стандартные потоки ввода/вывода дочернего потока: " +
                   SystemText(report.error);
        case ChildStep::ChangeDir:
            return L"Не удалось сменить рабочую директорию: " + SystemText(report.error);
        case ChildStep::NotExecutable:
            return startFailed + L"файл не является исполняемым";
        case ChildStep::Exec:
            break;
    }
    return startFailed + SystemText(report.error);
}

void OpenStreams(Process::Impl& impl, FdPipe& in, FdPipe& out, FdPipe& err) {
    namespace io = boost::iostreams;
    constexpr std::streamsize kBufferSize = 4096;
    constexpr std::streamsize kPutbackSize = 4;
    impl.stdIn.open(io::file_descriptor_sink(in.write.Release(), io::close_handle), kBufferSize);
    impl.stdOut.open(io::file_descriptor_source(out.read.Release(), io::close_handle), kBufferSize,
                     kPutbackSize);
    impl.stdErr.open(io::file_descriptor_source(err.read.Release(), io::close_handle), kBufferSize,
                     kPutbackSize);
    if ((impl.ipc & IPC_NONBLOCK) == 0) {
        const auto mask = std::ios_base::badbit | std::ios_base::failbit;
        impl.stdIn.exceptions(mask);
        impl.stdOut.exceptions(mask);
        impl.stdErr.exceptions(mask);
    }
}

}  // namespace

Process Process::Run(const RunParams& params) {
    const std::wstring& command = params.Command();
    const int ipc = params.IPC();
    const bool pipes = (ipc & IPC_PIPES) != 0;

    CStringArray argv;
    CStringArray envp;
    std::string program;
    std::string currentDir;
    try {
        program = ChildBytes(command, Encoding::FileSystem);
        // The child's own name is UTF-8 like its arguments.
        argv.Add(ChildBytes(command, Encoding::UTF8));
        for (const auto& arg : params.Args()) argv.Add(ChildBytes(arg, Encoding::UTF8));
        if (params.EnvironmentBytes().empty()) {
            for (const auto& entry : params.Environment())
                envp.Add(ChildBytes(entry, Encoding::UTF8));
        } else {
            for (const auto& entry : params.EnvironmentBytes()) {
                if (entry.find('\0') != std::string::npos)
                    throw Exception(L"Текст содержит нулевой символ");
                envp.Add(entry);
            }
        }
        currentDir = ChildBytes(params.CurrentDir(), Encoding::FileSystem);
    } catch (...) {
        const auto text = detail::CurrentExceptionText();
        detail::ThrowInternalError(
            text ? L"Не удалось запустить дочерний процесс [ " + command + L" ]: " + *text
                 : std::wstring(
                       L"Возникла неизвестная ошибка при попытке запуска дочернего процесса"));
    }

    FdPipe in;
    FdPipe out;
    FdPipe err;
    OwnedFd devNull;
    if (pipes) {
        const int flags = (ipc & IPC_NONBLOCK) ? O_NONBLOCK : 0;
        if (!MakePipe(in, flags) || !MakePipe(out, flags) || !MakePipe(err, flags))
            detail::ThrowInternalErrorFormat(L"Не удалось создать неименованный канал: %1%",
                                             GetSysErrorMsg());
    } else {
        devNull = OwnedFd(open("/dev/null", O_RDWR | O_CLOEXEC));
        if (devNull.Get() < 0 || !MoveAboveStdio(devNull)) {
            detail::ThrowInternalError(
                L"Не удалось открыть /dev/null для перенаправления стандартных потоков "
                L"ввода/вывода: " +
                GetSysErrorMsg());
        }
    }
    FdPipe status;
    if (!MakePipe(status, 0)) {
        detail::ThrowInternalErrorFormat(
            L"Не удалось создать неименованный канал для получения информации о состоянии "
            L"порожденного процесса: %1%",
            GetSysErrorMsg());
    }

    const std::string executable = ResolveProgram(program);
    if (executable.empty())
        detail::ThrowInternalError(DescribeReport(ChildReport{ChildStep::Exec, ENOENT}, command));

    ChildPlan plan{};
    plan.program = executable.c_str();
    plan.argv = argv.Seal();
    plan.envp =
        params.Environment().empty() && params.EnvironmentBytes().empty() ? environ : envp.Seal();
    plan.currentDir = currentDir.empty() ? nullptr : currentDir.c_str();
    if (pipes) {
        plan.stdio[0] = in.read.Get();
        plan.stdio[1] = out.write.Get();
        plan.stdio[2] = err.write.Get();
    } else {
        plan.stdio[0] = devNull.Get();
        plan.stdio[1] = (ipc & IPC_KEEP_STDOUT) ? -1 : devNull.Get();
        plan.stdio[2] = devNull.Get();
    }
    plan.statusFd = status.write.Get();
    plan.breakaway = params.BreakawayFromJob();
    plan.firstProgramSignal = SIGRTMIN;

    const int pid = SplitChild(plan);
    if (pid == -1) {
        detail::ThrowInternalErrorFormat(
            L"Не удалось запустить дочерний процесс (pid == -1) [ %1% ]: %2%", command,
            GetSysErrorMsg());
    }
    // Registered before anything can fail, so that a child that failed is reaped too.
    auto impl = detail::MakeChildProcessImpl(pid, ipc, detail::ProbeProcessStartTime(pid));

    status.write.Reset();
    ChildReport report{};
    ssize_t received;
    do {
        received = read(status.read.Get(), &report, sizeof report);
    } while (received < 0 && errno == EINTR);
    status.read.Reset();
    if (received == static_cast<ssize_t>(sizeof report))
        detail::ThrowInternalError(DescribeReport(report, command));

    if (pipes) OpenStreams(*impl, in, out, err);
    // The child's ends close here: the parent sees the end of the output once the child
    // and its descendants have closed theirs.
    return Process(impl.release());
}

Process Process::Run(const std::wstring& command, const std::vector<std::wstring>& args, int ipc,
                     const std::wstring& currentDir, bool breakaway) {
    return Run(RunParams(command, args)
                   .SetIPC(ipc)
                   .SetCurrentDir(currentDir)
                   .SetBreakawayFromJob(breakaway));
}

Process Process::Run(const std::wstring& command, const std::vector<std::wstring>& args,
                     const std::vector<std::wstring>& environment, int ipc,
                     const std::wstring& currentDir, bool breakaway) {
    return Run(RunParams(command, args)
                   .SetEnvironment(environment)
                   .SetIPC(ipc)
                   .SetCurrentDir(currentDir)
                   .SetBreakawayFromJob(breakaway));
}

Process Process::RunInConsole(const std::wstring& commandLine,
                              const std::vector<std::wstring>& environment, int ipc,
                              const std::wstring& currentDir, bool breakaway) {
    return Run(RunParams::BuildConsoleRunParams(commandLine)
                   .SetEnvironment(environment)
                   .SetIPC(ipc)
                   .SetCurrentDir(currentDir)
                   .SetBreakawayFromJob(breakaway));
}

bool Process::StartDetached(const RunParams& params) { return Run(params).Pid() > 0; }

bool Process::StartDetached(const std::wstring& command, const std::vector<std::wstring>& args,
                            const std::wstring& currentDir) {
    return StartDetached(RunParams(command, args).SetIPC(0).SetCurrentDir(currentDir));
}

bool Process::StartDetached(const std::wstring& command, const std::vector<std::wstring>& args,
                            const std::vector<std::wstring>& environment,
                            const std::wstring& currentDir) {
    return StartDetached(
        RunParams(command, args).SetEnvironment(environment).SetIPC(0).SetCurrentDir(currentDir));
}

}  // namespace ovra
