#include "base/files/no_follow_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/path_helpers.h"
#include "base/files/write_all.h"
#include "base/values/uuid.h"

namespace ovra::filesystem {

namespace {

// A refusal of O_NOFOLLOW on a link reads ENOTDIR when a folder was asked for: say what
// stands there instead.
int ReasonAt(int parent, const std::string& name, int error) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        return ELOOP;
    }
    return error;
}

UniqueFd Failed(int error) {
    errno = error;
    return UniqueFd();
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        const int error = errno;
        if (fd_ >= 0) ::close(fd_);
        errno = error;  // a failure being moved in keeps its reason
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        const int error = errno;
        ::close(fd_);
        errno = error;
    }
}

int UniqueFd::Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

UniqueFd OpenFolder(const boost::filesystem::path& folder) {
    return UniqueFd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenOrCreateFolderAt(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return Failed(errno);
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failed(ReasonAt(parent, name, errno));
    return UniqueFd(fd);
}

UniqueFd OpenFileForAppendAt(int parent, const std::string& name) {
    // Non-blocking, so that a FIFO planted under the name cannot stall the open.
    UniqueFd fd(::openat(
        parent, name.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) return Failed(ReasonAt(parent, name, errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return Failed(errno);
    if (!S_ISREG(info.st_mode)) return Failed(EINVAL);
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failed(errno);
    return fd;
}

bool ReplaceFileAt(int parent, const std::string& name, const std::string& bytes,
                   std::optional<FileOwner> newOwner) {
    struct stat existing {};
    const bool keep = ::fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(existing.st_mode);
    const std::string temporary =
        name + "." + ToPath(UUIDToStringWithoutHyphen(GenerateUUIDMt19937())).native() + ".tmp";
    UniqueFd fd(::openat(parent, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keep ? 0600 : 0666));
    if (!fd) return false;
    bool written = WriteAll(fd.Get(), bytes.data(), bytes.size());
    if (written && keep) {
        if (::fchown(fd.Get(), existing.st_uid, existing.st_gid) != 0) {
            // Only the owner's mode can be kept when the owner cannot be.
        }
        written = ::fchmod(fd.Get(), existing.st_mode & 07777) == 0;
    }
    // As above: a file system that keeps the owner still takes the bytes.
    if (written && !keep && newOwner) (void)::fchown(fd.Get(), newOwner->uid, newOwner->gid);
    written = written && ::fsync(fd.Get()) == 0;
    written = ::close(fd.Release()) == 0 && written;
    written = written && ::renameat(parent, temporary.c_str(), parent, name.c_str()) == 0;
    if (!written) {
        const int error = errno;
        ::unlinkat(parent, temporary.c_str(), 0);
        errno = error;
    }
    return written;
}

}  // namespace ovra::filesystem
