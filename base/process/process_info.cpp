// What the calling process knows about itself: static members of ovra::Process.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>

#include "base/log/log_record.h"
#include "base/process/fork_handler.h"
#include "base/process/process.h"
#include "base/process/process_fork_hooks.h"
#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra {
namespace {

// The open "/proc/self/statm", read with one pread per query: MemoryUsage runs once per
// log record.
class Statm : public ForkHandler {
public:
    Statm() : ForkHandler(kRegisterLater), fd_(open("/proc/self/statm", O_RDONLY | O_CLOEXEC)) {
        Register();
    }

    // Field `k` (1 resident, 2 shared) in pages; 0 when unknown.
    uint64_t ReadField(int k) {
        if (fd_ < 0) return 0;
        char text[160];
        ssize_t size = pread(fd_, text, sizeof text, 0);
        if (size == 0) {
            Reopen();
            size = pread(fd_, text, sizeof text, 0);
            if (size == 0) {
                Reopen();
                return 0;
            }
        }
        if (size < 0) return 0;
        return ParseField(text, static_cast<std::size_t>(size), k);
    }

    // The inherited descriptor still describes the parent.
    void OnAfterForkChild() override { Reopen(); }

private:
    static uint64_t ParseField(const char* text, std::size_t size, int k) {
        std::size_t pos = 0;
        for (int blanks = 0; blanks < k; ++pos) {
            if (pos >= size) return 0;
            if (text[pos] == ' ') ++blanks;
        }
        uint64_t value = 0;
        for (;; ++pos) {
            if (pos >= size) return 0;  // a field must end in a blank
            const char c = text[pos];
            if (c == ' ') return value;
            if (c < '0' || c > '9') return 0;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
    }

    // The descriptor number stays the same (dup2 swaps the file under it atomically), so a
    // concurrent pread never reads a closed or reused descriptor.
    void Reopen() {
        std::lock_guard lock(reopenMutex_);
        const int fresh = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        if (fresh < 0) return;
        if (fd_ < 0 || dup2(fresh, fd_) < 0) return static_cast<void>(close(fresh));
        close(fresh);
    }

    const int fd_;
    std::mutex reopenMutex_;
};

Statm& GetStatm() {
    static std::atomic<Statm*> made{nullptr};
    if (Statm* statm = made.load()) return *statm;
    // Made whole before a fork of another thread copies it: a child that found it half made
    // (its registration waits for the fork's hooks to end) would wait for good for the thread
    // making it when it logs. Made on first use, not as the library loads: a program may close
    // the descriptors it did not open before it first asks.
    detail::OneTimeStart start;
    // Never destroyed: exit handlers and static destructors that run after a first use in
    // main still log, and with it read the figure.
    static Statm* const statm = new Statm();
    made.store(statm);
    return *statm;
}

uint64_t PageSize() {
    static const uint64_t size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

int Process::CurrentProcessPid() { return getpid(); }

namespace {

// The calling thread's id, asked of the kernel once per thread: the per-request log
// contexts ask for it several times a transfer. A forked child's only thread has a new id,
// so the fork hook forgets the copy the child inherits.
thread_local int t_tid = 0;

void ForgetTid() { t_tid = 0; }

// At library load, before any thread of the program can fork: a child forked while another
// thread registered it on first use would wait for good for that thread to end the start.
// Until then (the library's own static objects) nothing is kept.
const bool g_tidForgottenInChildren =
    detail::AddProcessForkHooks(nullptr, nullptr, &ForgetTid) == 0;

}  // namespace

int Process::CurrentProcessTid() {
    if (t_tid != 0 && g_tidForgottenInChildren) return t_tid;
    t_tid = static_cast<int>(syscall(SYS_gettid));
    return t_tid;
}

int Process::CurrentProcessSid() { return getsid(0); }

int Process::CurrentProcessGuiSid() {
    const char* display = std::getenv("DISPLAY");
    const std::wstring value = display ? DecodeString<Encoding::UTF8>(display, std::strlen(display),
                                                                      ExceptionThrowPolicy())
                                       : std::wstring();
    const auto colon = value.rfind(L':');
    if (colon == std::wstring::npos || colon + 1 == value.size()) return -1;
    const auto dot = value.rfind(L'.');
    if (dot != std::wstring::npos && dot < colon) {
        throw Exception(0,
                        L"Ошибка при получении графической сессии процесса: неправильный "
                        L"формат DISPLAY из env.");
    }
    const auto end = dot == std::wstring::npos ? value.size() : dot;
    return detail::DeStringifyImpl<int>(StringView(value.data() + colon + 1, end - colon - 1));
}

std::wstring Process::UserName() {
    char name[256];
    if (getlogin_r(name, sizeof name) != 0) return {};
    return DecodeString<Encoding::UTF8>(name, std::strlen(name), ExceptionThrowPolicy());
}

uint64_t Process::MemoryUsage() { return GetStatm().ReadField(1) * PageSize(); }

uint64_t Process::SharedMemoryUsage() { return GetStatm().ReadField(2) * PageSize(); }

void Process::MemoryUsageReport(const std::wstring& message, const std::wstring& tag) {
    std::wostringstream text;
    // The log's numbers are classic, whatever locale the program set.
    text.imbue(std::locale::classic());
    text.precision(6);
    text << L"[Memory consumption]";
    if (!tag.empty()) text << L'[' << tag << L']';
    text << L' ' << static_cast<double>(MemoryUsage()) / 1048576.0 << L" MB " << message << L'\n';
    if (!log::LogRecord::CheckLevel(logging::Minimal)) return;
    log::Submit(log::LogRecord::Create(logging::Minimal, text.str()));
}

std::wstring Process::GetEnvVar(const std::wstring& name) {
    const std::string narrow =
        EncodeString<Encoding::UTF8>(name.data(), name.size(), ExceptionThrowPolicy());
    const char* value = std::getenv(narrow.c_str());
    if (!value) return {};
    return DecodeString<Encoding::UTF8>(value, std::strlen(value), ExceptionThrowPolicy());
}

bool Process::IsProcessAlive(int pid) {
    // kill() with 0 or a negative id would probe a whole process group.
    return pid > 0 && kill(pid, 0) == 0;
}

std::vector<std::wstring> Process::GetEnvVars() {
    std::vector<std::wstring> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        entries.push_back(
            DecodeString<Encoding::UTF8>(*entry, std::strlen(*entry), ExceptionThrowPolicy()));
    }
    return entries;
}

std::vector<std::wstring> Process::AddEnvVars(const std::vector<std::wstring>& entries) {
    auto all = GetEnvVars();
    all.insert(all.end(), entries.begin(), entries.end());
    return all;
}

std::vector<std::wstring> Process::AddEnvVar(const std::wstring& entry) {
    auto all = GetEnvVars();
    all.push_back(entry);
    return all;
}

std::ostream& Process::PipeOut() { return std::cout; }

std::istream& Process::PipeIn() { return std::cin; }

}  // namespace ovra
