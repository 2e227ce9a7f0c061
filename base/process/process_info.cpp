#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/process/fork_handler.h"
#include "base/process/process.h"
#include "base/text/utf8.h"

namespace ovra {

int Process::CurrentProcessPid() { return static_cast<int>(::getpid()); }

int Process::CurrentProcessTid() { return static_cast<int>(::syscall(SYS_gettid)); }

namespace {

// "/proc/self/statm" stays open: the memory figure is read for every log record, so one
// pread must do. A child reopens it, since the inherited descriptor describes the parent.
class Statm : public ForkHandler {
public:
    Statm() : fd_(Open()) {}
    ~Statm() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void OnAfterForkChild() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = Open();
    }

    // The resident pages; 0 when the file cannot be read.
    unsigned long long ResidentPages() const {
        if (fd_ < 0) return 0;
        char text[128];
        ssize_t n;
        do {
            n = ::pread(fd_, text, sizeof(text) - 1, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return 0;
        text[n] = '\0';
        unsigned long long size = 0, resident = 0;
        if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
        return resident;
    }

private:
    static int Open() { return ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC); }

    int fd_;
};

}  // namespace

uint64_t Process::MemoryUsage() {
    static const long page_size = ::sysconf(_SC_PAGESIZE);
    static const Statm statm;
    if (page_size <= 0) return 0;
    return static_cast<uint64_t>(statm.ResidentPages()) * static_cast<uint64_t>(page_size);
}

std::wstring Process::GetEnvVar(const std::wstring& name) {
    const std::string narrow = detail::EncodeUtf8Replacing(name.data(), name.size(), '?');
    const char* value = std::getenv(narrow.c_str());
    if (!value) return {};
    return detail::DecodeUtf8Replacing(value, std::strlen(value));
}

}  // namespace ovra
