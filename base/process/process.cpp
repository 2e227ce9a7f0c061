// The ovra::Process handle and the supervision of processes: the implementation for
// children of this process, which learn of their end on the signal thread, and the one for
// any other process, which can only be polled.
#include "base/process/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "base/datetime/sleep.h"
#include "base/process/process_impl.h"
#include "base/process/semaphore.h"
#include "base/process/signals_manager.h"

namespace ovra {
namespace {

namespace pt = boost::posix_time;

// The text of "/proc/<pid>/stat" after the command name: after the last ')' and the blank
// that follows it. The name may itself hold ')' and blanks.
bool ReadStatFields(int pid, std::size_t maxLine, std::string& fields) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string line(maxLine, '\0');
    const bool read = std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    line.resize(std::strlen(line.c_str()));
    const auto paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 > line.size()) return false;
    fields = line.substr(paren + 2);
    return true;
}

int ParentPidOf(int pid) {
    std::string fields;
    int parent = 0;
    if (pid < 1 || !ReadStatFields(pid, 1024, fields)) return -1;
    return std::sscanf(fields.c_str(), "%*c%d", &parent) == 1 ? parent : -1;
}

// Converts a wait status: the exit status, 1000 + the signal, or 10000 (stopped, or the -1
// of a child reaped elsewhere).
int ExitCodeOfStatus(int status) {
    const int low = status & 0x7f;
    if (low == 0) return (status >> 8) & 0xff;
    if (low < 127) return 1000 + low;
    return 10000;
}

unsigned int ToMilliseconds(const pt::time_duration& limit) {
    if (limit.is_pos_infinity()) return Semaphore::kInfinite;
    if (limit.is_special() || limit.is_negative()) return 0;
    const auto ms = limit.total_microseconds() / 1000;
    // A limit past 49 days is no limit rather than a wrapped-around short one.
    return ms >= Semaphore::kInfinite ? Semaphore::kInfinite - 1 : static_cast<unsigned int>(ms);
}

// Waits by asking IsRunning every 250 ms. The limit is checked first, so a zero limit
// gives false even for a process that has ended.
bool PollUntilEnded(const Process::Impl& impl, const pt::time_duration& limit) {
    const auto start = pt::microsec_clock::universal_time();
    for (;;) {
        const auto elapsed = pt::microsec_clock::universal_time() - start;
        if (!limit.is_pos_infinity() && elapsed >= limit) return false;
        if (!impl.IsRunning()) return true;
        SleepFor(DateTimeDelta(steps::Milliseconds(250)));
    }
}

// A handle that was never given a handler, as opposed to one whose handler fired already.
bool NeverRegistered(const std::weak_ptr<SigChldHandler>& handle) {
    const std::weak_ptr<SigChldHandler> empty;
    return !handle.owner_before(empty) && !empty.owner_before(handle);
}

// The raw wait status that waitid's report of an ended child stands for.
int WaitStatusOf(const siginfo_t& info) {
    switch (info.si_code) {
        case CLD_EXITED:
            return (info.si_status & 0xff) << 8;
        case CLD_DUMPED:
            return (info.si_status & 0x7f) | 0x80;
        default:
            return info.si_status & 0x7f;
    }
}

// The child's end as first learnt, by the SIGCHLD pass or by a waiting thread that looked at
// the child itself; a later report changes nothing.
class ProcessStatusInfo {
public:
    void Record(int status) {
        std::lock_guard lock(mutex_);
        if (finished_.load()) return;
        status_.store(status);
        finished_.store(true);
    }
    // Whether the child has ended, recording its status when it has; the child is left for
    // the SIGCHLD pass to collect, so every handle of it learns the same status.
    bool Look(int pid) {
        if (finished_.load()) return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            // Collected elsewhere: the pass reports it, or has.
            return errno == ECHILD;
        }
        if (info.si_pid != pid) return false;  // still running
        Record(WaitStatusOf(info));
        return true;
    }
    bool Finished() const { return finished_.load(); }
    int Status() const { return status_.load(); }

private:
    std::mutex mutex_;
    std::atomic<int> status_{0};
    std::atomic<bool> finished_{false};
};

// How long a wait for a child sleeps before it looks at the child itself: the SIGCHLD pass
// that would wake it runs on the signal thread, which may be the waiting one.
constexpr unsigned int kLookIntervalMs = 50;

namespace ProcessChildImpl {

class Impl : public Process::Impl {
public:
    using Process::Impl::Impl;

    void SetupSigChldHandler() {
        auto record = std::make_shared<ProcessStatusInfo>();
        status_ = record;
        std::weak_ptr<ProcessStatusInfo> weak = record;
        // Stays registered until the child's end is reported, also after the handle is
        // gone, so every child is reaped.
        SignalsManager::Instance().DoAddHandler(SigChldHandler(pid, [weak](int, int status) {
            if (auto record = weak.lock()) record->Record(status);
        }));
    }

    bool IsRunning() const override {
        if (!status_ || status_->Finished()) return false;
        return Process::Impl::IsRunning();
    }

    int GetExitCode() const override {
        if (!status_ || !status_->Finished()) return Process::kExitCodeNotEnded;
        return ExitCodeOfStatus(status_->Status());
    }

    bool GetExitStatus() const override { return status_ && (status_->Status() & 0x7f) != 0; }

    bool Wait(const pt::time_duration& limit) override {
        auto& signals = SignalsManager::Instance();
        auto woken = std::make_shared<Semaphore>(0);
        std::weak_ptr<SigChldHandler> handle;
        try {
            handle =
                signals.DoAddHandler(SigChldHandler(pid, [woken](int, int) { woken->Post(); }));
        } catch (...) {
            return false;
        }
        bool ended = true;
        if (IsRunning() && NeverRegistered(handle)) {
            // Refused once the signal manager is disabled (nothing reaps the child then): the
            // wait looks at the child itself.
            try {
                ended = WaitWoken(*woken, limit);
            } catch (...) {
                ended = false;
            }
        } else if (IsRunning()) {
            try {
                ended = WaitWoken(*woken, limit);
            } catch (...) {
                ended = false;
            }
        }
        // Takes the lock of the SIGCHLD pass: the pass that woke us has finished, so the
        // status record holds the child's status.
        signals.RemoveHandler(handle);
        return ended;
    }

private:
    // Waits for the pass to wake it, looking at the child itself now and then.
    bool WaitWoken(Semaphore& woken, const pt::time_duration& limit) {
        const unsigned int total = ToMilliseconds(limit);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            unsigned int slice = kLookIntervalMs;
            bool last = false;
            if (total != Semaphore::kInfinite) {
                const auto spent = static_cast<unsigned long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
                const unsigned long long left = spent >= total ? 0 : total - spent;
                last = left <= slice;
                slice = static_cast<unsigned int>(std::min<unsigned long long>(slice, left));
            }
            if (woken.TimedWait(slice)) return true;
            if (status_ && status_->Look(pid)) return true;
            if (last) return false;
        }
    }

    std::shared_ptr<ProcessStatusInfo> status_;
};

}  // namespace ProcessChildImpl

namespace ProcessCommonImpl {

class Impl : public Process::Impl {
public:
    using Process::Impl::Impl;

    // The exit code of a process that is no child of this one is not known.
    int GetExitCode() const override { return IsRunning() ? Process::kExitCodeNotEnded : 0; }
    bool GetExitStatus() const override { return false; }
    bool Wait(const pt::time_duration& limit) override { return PollUntilEnded(*this, limit); }
};

}  // namespace ProcessCommonImpl

std::unique_ptr<Process::Impl> OpenImpl(int pid) {
    const uint64_t startTime = detail::ProbeProcessStartTime(pid);
    if (pid > 0 && ParentPidOf(pid) == getpid())
        return detail::MakeChildProcessImpl(pid, IPC_PIPES, startTime);
    return std::make_unique<ProcessCommonImpl::Impl>(pid, IPC_PIPES, startTime);
}

}  // namespace

class Process::Impl::ProcessCloseEvent : public EventImpl {
public:
    explicit ProcessCloseEvent(std::unique_ptr<Process::Impl> process)
        : process_(std::move(process)) {}

    bool Wait(int milliseconds) const override {
        const auto limit = milliseconds < 0 ? pt::time_duration(pt::pos_infin)
                                            : pt::microseconds(int64_t{milliseconds} * 1000);
        const bool ended = process_->Wait(limit);
        if (ended && !IsSet()) const_cast<ProcessCloseEvent*>(this)->Signal();
        return ended;
    }

private:
    std::unique_ptr<Process::Impl> process_;
};

bool Process::Impl::IsRunning() const {
    // kill() with 0 or a negative id would probe a whole process group.
    if (pid < 1) return false;
    return kill(pid, 0) == 0 && detail::ProbeProcessStartTime(pid) == startTime;
}

namespace detail {

uint64_t ProbeProcessStartTime(int pid) {
    std::string fields;
    if (pid < 1 || !ReadStatFields(pid, 2048, fields)) return 0;
    unsigned long long startTime = 0;
    // The state, then eighteen numbers (ppid to itrealvalue), then field 22, the start time.
    const int scanned =
        std::sscanf(fields.c_str(), "%*c%*d%*d%*d%*d%*d%*u%*u%*u%*u%*u%*u%*u%*d%*d%*d%*d%*d%*d%llu",
                    &startTime);
    return scanned == 1 ? startTime : 0;
}

std::unique_ptr<Process::Impl> MakeChildProcessImpl(int pid, int ipc, uint64_t startTime) {
    auto impl = std::make_unique<ProcessChildImpl::Impl>(pid, ipc, startTime);
    impl->SetupSigChldHandler();
    return impl;
}

}  // namespace detail

Process::Process() : impl_(std::make_unique<ProcessCommonImpl::Impl>(0, IPC_PIPES, 0)) {}

Process::Process(Impl* impl) : impl_(impl) {}

Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    impl_.swap(other.impl_);
    return *this;
}

Process::~Process() = default;

bool Process::IsValid() const { return impl_->pid != 0; }
int Process::Pid() const { return impl_->pid; }
Process::InputStream& Process::StdIn() { return impl_->stdIn; }
Process::OutputStream& Process::StdOut() { return impl_->stdOut; }
Process::OutputStream& Process::StdErr() { return impl_->stdErr; }
void Process::Close() {}

bool Process::IsRunning() const { return impl_->IsRunning(); }
bool Process::Wait(const pt::time_duration& limit) { return impl_->Wait(limit); }
int Process::GetExitCode() const { return impl_->GetExitCode(); }
bool Process::GetExitStatus() const { return impl_->GetExitStatus(); }

bool Process::Kill() {
    if (!impl_->IsRunning()) return true;
    if (kill(impl_->pid, SIGTERM) != 0) return false;
    if (impl_->Wait(pt::seconds(10))) return true;
    if (kill(impl_->pid, SIGKILL) != 0) return false;
    return impl_->Wait(pt::pos_infin);
}

namespace {

void SendSignalIfSame(const Process::Impl& impl, int signal) {
    if (impl.pid < 1 || detail::ProbeProcessStartTime(impl.pid) != impl.startTime) return;
    kill(impl.pid, signal);
}

}  // namespace

void Process::SendKillSignal() { SendSignalIfSame(*impl_, SIGKILL); }
void Process::SendSigsegvSignal() { SendSignalIfSame(*impl_, SIGSEGV); }

Event Process::Finished() const {
    auto inner = OpenImpl(impl_->pid);
    inner->startTime = impl_->startTime;
    return Event(std::make_shared<Impl::ProcessCloseEvent>(std::move(inner)));
}

Process Process::Open(int pid) { return Process(OpenImpl(pid).release()); }

}  // namespace ovra
