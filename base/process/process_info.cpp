#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/process/process.h"

namespace ovra {

int Process::CurrentProcessTid() { return static_cast<int>(::syscall(SYS_gettid)); }

uint64_t Process::MemoryUsage() {
    static const long page_size = ::sysconf(_SC_PAGESIZE);
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof(text) - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2 || page_size <= 0) return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page_size);
}

}  // namespace ovra
