/*
 * Repeats write(2) from the first unwritten byte until the buffer is used up; the shorter overload
 * discards the count.
 */
#include "base/files/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace ovra::filesystem {

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    std::size_t written = 0;
    return WriteAll(fd, bytes, size, written);
}

bool WriteAll(int fd, const char* bytes, std::size_t size, std::size_t& written) {
    for (written = 0; written < size;) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so callers would otherwise report a stale
            // error.
            if (n == 0) errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace ovra::filesystem
