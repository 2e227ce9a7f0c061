#include "libs/installer/implementation/stages/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/files/write_all.h"

namespace ovra::zenkard {

namespace {

// Closes a descriptor when the scope ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Without `givenMode` the copy takes the source's bits.
bool CopyBytesWithMode(const boost::filesystem::path& from, const boost::filesystem::path& to,
                       bool replace, std::optional<mode_t> givenMode,
                       boost::system::error_code& error) {
    const auto fail = [&error](int code) {
        error.assign(code, boost::system::system_category());
        return false;
    };
    Descriptor source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(source.fd, &info) != 0) return fail(errno);
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
    const mode_t mode = givenMode.value_or(info.st_mode) & 07777;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    Descriptor target{::open(to.c_str(), flags, mode)};
    if (target.fd < 0) return fail(errno);
    const bool created = !replace;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source.fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if ((got < 0 && errno != EINTR) ||
            (got > 0 &&
             !filesystem::WriteAll(target.fd, buffer.data(), static_cast<std::size_t>(got)))) {
            const int code = errno;
            if (created) ::unlink(to.c_str());
            return fail(code);
        }
    }
    // A replaced file keeps its inode: its old mode goes with the new content.
    int code = ::fchmod(target.fd, mode) == 0 ? 0 : errno;
    if (::close(target.fd) != 0 && code == 0) code = errno;
    target.fd = -1;
    if (code != 0) {
        if (created) ::unlink(to.c_str());
        return fail(code);
    }
    error.clear();
    return true;
}

}  // namespace

bool CopyFileBytes(const boost::filesystem::path& from, const boost::filesystem::path& to,
                   bool replace, boost::system::error_code& error) {
    return CopyBytesWithMode(from, to, replace, std::nullopt, error);
}

bool CopyFileBytes(const boost::filesystem::path& from, const boost::filesystem::path& to,
                   bool replace, mode_t mode, boost::system::error_code& error) {
    return CopyBytesWithMode(from, to, replace, mode, error);
}

}  // namespace ovra::zenkard
