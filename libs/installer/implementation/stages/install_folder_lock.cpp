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

#include "base/files/no_follow_open.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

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

// The lock file inside the open folder `dir`, made by this run when missing. Only a regular
// file of the folder's owner (or of this run's user) with no other name and no access for
// anyone else is taken: nothing planted there by another user is ever locked, changed or
// followed. Empty with errno set otherwise.
UniqueFd OpenLockFile(int dir) {
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) return {};
    // Non-blocking, so that a FIFO standing there cannot hold the open.
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    bool made = true;
    UniqueFd fd(::openat(dir, InstallFolderLock::kFileName, flags | O_CREAT | O_EXCL,
                         kLockFileMode));
    if (!fd && errno == EEXIST) {
        made = false;
        fd = UniqueFd(::openat(dir, InstallFolderLock::kFileName, flags));
    }
    if (!fd) return {};
    // The mode is set here, whatever the umask; a file root makes in a user's folder is
    // given to that user, whose own runs must open it too.
    const uid_t self = ::geteuid();
    if (made && ((self == 0 && folder.st_uid != self &&
                  ::fchown(fd.Get(), folder.st_uid, static_cast<gid_t>(-1)) != 0) ||
                 ::fchmod(fd.Get(), kLockFileMode) != 0)) {
        return {};
    }
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0) return {};
    // The run's own file is taken too in a folder it may write but does not own.
    const bool owned = file.st_uid == folder.st_uid || file.st_uid == self;
    if (!S_ISREG(file.st_mode) || !owned || file.st_nlink != 1 ||
        (file.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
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
