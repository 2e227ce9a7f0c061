/*
 * Opens the path first and judges it afterwards: type and owner are read from the descriptor with
 * fstat, so the answers belong to the very file that is returned, whatever its name points to by
 * then. Until the last check passes, a FileDescriptor holds the descriptor and closes it on each
 * early return; Release then hands it to the caller.
 */
#include "libs/installer/implementation/stages/regular_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ovra::zenkard {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // Release empties the source, so only one of the two objects closes the descriptor.
        fd_ = other.Release();
    }
    return *this;
}

int FileDescriptor::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::vector<uid_t> OwnersTrustedIn(const boost::filesystem::path& folder) {
    if (::geteuid() != 0) return {};
    struct stat status {};
    // A bare file name has an empty parent path, which stands for the current folder; lstat on an
    // empty name would fail.
    const char* name = folder.empty() ? "." : folder.c_str();
    if (::lstat(name, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid == 0) {
        return {0};
    }
    return {status.st_uid, 0};
}

int OpenRegularFile(const boost::filesystem::path& path, int access,
                    const std::vector<uid_t>& owners, boost::system::error_code& error) {
    const auto fail = [&error](int code) {
        error.assign(code, boost::system::system_category());
        return -1;
    };
    FileDescriptor file(::open(path.c_str(), access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.Valid()) return fail(errno);
    struct stat status {};
    // errno is read before `file` is destroyed, so its close cannot replace the cause.
    if (::fstat(file.Get(), &status) != 0) return fail(errno);
    if (!S_ISREG(status.st_mode)) return fail(EINVAL);
    if (!owners.empty() && std::find(owners.begin(), owners.end(), status.st_uid) == owners.end()) {
        return fail(EPERM);
    }
    // Reads and writes of the regular file wait for the disk as usual.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    error.clear();
    return file.Release();
}

}  // namespace ovra::zenkard
