// The number of threads of the calling process, for tests that check what a fork child
// starts. Read with open and read only (async-signal-safe), so a child of a threaded
// process may call it before it execs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace ovra::test {

// Field 20 of /proc/self/stat; -1 when it cannot be read.
inline int ThreadsOfThisProcess() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    if (size <= 0) return -1;
    // The command name (field 2) is in parentheses and may hold blanks: count from the last
    // closing one, which ends field 2.
    ssize_t pos = size - 1;
    while (pos >= 0 && text[pos] != ')') --pos;
    if (pos < 0) return -1;
    int field = 2;
    for (++pos; pos < size && field < 20; ++pos) {
        if (text[pos] == ' ') ++field;
    }
    int count = 0;
    for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        count = count * 10 + (text[pos] - '0');
    }
    return count > 0 ? count : -1;
}

}  // namespace ovra::test
