#include "libs/installer/implementation/stages/install_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "base/files/no_follow_open.h"
#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/account_entry.h"

namespace ovra::zenkard {
namespace {

using ovra::filesystem::UniqueFd;

// rpm's own time limit for a run, twice (erase and install), and the copies around them.
constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::minutes(40);
// How often a waiting run looks again: the kernel offers no wait with a time limit.
constexpr std::chrono::milliseconds kRetryPause = std::chrono::milliseconds(200);
constexpr mode_t kLockFileMode = S_IRUSR | S_IWUSR;

std::atomic<std::chrono::milliseconds::rep> g_timeLimit{kDefaultTimeLimit.count()};

std::wstring LockErrorText(int error) {
    const std::string text = std::strerror(error);
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

// Whether `file` may serve as the lock of the folder `folder`: a regular file of the folder's
// owner (or, in a folder root updates for its owner, of root's) with no other name and no
// access for anyone else. Nothing else is ever locked, changed or followed.
bool IsLockFile(const struct stat& file, const struct stat& folder, uid_t self) {
    const bool owned = file.st_uid == folder.st_uid || file.st_uid == self;
    return S_ISREG(file.st_mode) && owned && file.st_nlink == 1 &&
           (file.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The folder's owner removes what stands at the lock file's name and cannot serve (in a
// folder others may write, anyone can put something there), through the folder's
// descriptor right after looking at it; a folder there goes with what is in it, no link
// followed. Nothing is changed when no such entry stands there.
void RemoveRefusedEntry(int dir, const struct stat& folder, uid_t self) {
    struct stat entry {};
    if (::fstatat(dir, InstallFolderLock::kFileName, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        IsLockFile(entry, folder, self)) {
        return;
    }
    ZK_LOG_WARNING(L"Removing %1% from the application folder: it is no lock file of its owner",
                   PathToWide(InstallFolderLock::kFileName));
    boost::system::error_code ignored;
    if (S_ISDIR(entry.st_mode)) {
        ovra::filesystem::RemoveTreeAt(dir, InstallFolderLock::kFileName, ignored);
    } else {
        ::unlinkat(dir, InstallFolderLock::kFileName, 0);
    }
}

// The lock file inside the open folder `dir`, made by this run when missing. Empty with
// errno set when what stands there cannot serve (see IsLockFile).
UniqueFd OpenLockFile(int dir) {
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) return {};
    const uid_t self = ::geteuid();
    if (self == folder.st_uid) RemoveRefusedEntry(dir, folder, self);
    // Non-blocking, so that a FIFO standing there cannot hold the open.
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    bool made = true;
    UniqueFd fd(
        ::openat(dir, InstallFolderLock::kFileName, flags | O_CREAT | O_EXCL, kLockFileMode));
    if (!fd && errno == EEXIST) {
        made = false;
        fd = UniqueFd(::openat(dir, InstallFolderLock::kFileName, flags));
    }
    if (!fd) return {};
    // The mode is set here, whatever the umask; a file root makes in a user's folder is
    // given to that user, whose own runs must open it too.
    if (made && ((self == 0 && folder.st_uid != self &&
                  ::fchown(fd.Get(), folder.st_uid, static_cast<gid_t>(-1)) != 0) ||
                 ::fchmod(fd.Get(), kLockFileMode) != 0)) {
        return {};
    }
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0) return {};
    if (!IsLockFile(file, folder, self)) {
        errno = EPERM;
        return {};
    }
    return fd;
}

// Sleeps `pause` or until `stop` is requested; false then.
bool PauseUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, pause, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

std::chrono::milliseconds InstallFolderLock::TimeLimit() {
    return std::chrono::milliseconds(g_timeLimit.load());
}

void InstallFolderLock::SetTimeLimit(std::chrono::milliseconds limit) {
    g_timeLimit = limit.count();
}

InstallFolderLock::~InstallFolderLock() { ::close(fd_); }

std::unique_ptr<InstallFolderLock> InstallFolderLock::Acquire(const boost::filesystem::path& dir,
                                                              Mode mode, std::stop_token stop) {
    const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        ZK_LOG_ERROR(L"Unable to open the application folder %1% to lock it, error: %2%",
                     PathToWide(dir), LockErrorText(errno));
        return nullptr;
    }
    struct stat owner {};
    // A lock file of another user's run would keep the folder's owner out (and every user
    // else); only the owner's runs, and root's for it, make and take one.
    if (::fstat(folder.Get(), &owner) == 0 && ::geteuid() != 0 && owner.st_uid != ::geteuid()) {
        ZK_LOG_ERROR(
            L"Unable to lock the application folder %1%: it belongs to %2%, and only "
            L"that account's runs (or root's) may update it",
            PathToWide(dir), AccountText(owner.st_uid));
        return nullptr;
    }
    UniqueFd file = OpenLockFile(folder.Get());
    if (!file) {
        ZK_LOG_ERROR(L"Unable to open the lock file of the application folder %1%, error: %2%",
                     PathToWide(dir), LockErrorText(errno));
        return nullptr;
    }
    std::unique_ptr<InstallFolderLock> lock(new InstallFolderLock(file.Release()));
    const int operation = (mode == Mode::Write ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const std::chrono::milliseconds limit = TimeLimit();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool told = false;
    for (;;) {
        if (::flock(lock->fd_, operation) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ZK_LOG_ERROR(L"Unable to lock the application folder %1%, error: %2%", PathToWide(dir),
                         LockErrorText(errno));
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (!told) {
            ZK_LOG_INFO(L"Another update of %1% is running, waiting for its end", PathToWide(dir));
            told = true;
        }
        if (!PauseUnlessStopped(stop, kRetryPause)) {
            ZK_LOG_INFO(L"The wait for the lock of %1% ended: the run is ending", PathToWide(dir));
            return nullptr;
        }
    }
    ZK_LOG_ERROR(L"Another update of %1% did not end within %2% s", PathToWide(dir),
                 static_cast<int64_t>(limit.count() / 1000));
    return nullptr;
}

}  // namespace ovra::zenkard
