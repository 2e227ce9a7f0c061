#include "base/process/named_mutex.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "base/datetime/sleep.h"
#include "base/files/directory_walk.h"
#include "base/files/path_helpers.h"
#include "base/process/ipc_namespace.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/murmur_hash.h"
#include "base/text/scope_guard.h"

namespace ovra {
namespace {

constexpr char kLockFolder[] = "/tmp/.ovra_mtx";
constexpr char kLockFilePrefix[] = "mt_";

// Modes are set explicitly with fchmod rather than by clearing the process umask, which
// would also widen files that other threads create meanwhile. Named mutexes exist to exclude
// processes of different users, so their objects stay shared; nothing is executable.
// The folder is sticky, like /tmp itself: anyone creates lock files, only a file's owner
// removes it.
constexpr mode_t kFolderMode = 01777;
// flock needs only a read-only descriptor, so other users need only read access.
constexpr mode_t kLockFileMode = 0644;
// sem_open always opens for reading and writing.
constexpr mode_t kSemaphoreMode = 0666;

const std::wstring kTimeoutReached = L"timeout was reached";

std::atomic<int> libraryLockTimeout{30000};

std::wstring ReplaceSlashes(std::wstring name) {
    std::replace(name.begin(), name.end(), L'/', L'_');
    return name;
}

// The lock file's name in the lock folder.
std::string LockFileName(const std::wstring& name) {
    const std::wstring fileName = L"mt_" + ReplaceSlashes(name);
    return EncodeString<Encoding::FileSystem>(fileName.data(), fileName.size(),
                                              ExceptionThrowPolicy());
}

// Gives a file this process owns the mode, whatever the umask made of it.
void SetModeIfOwned(int fd, mode_t mode) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) {
        ::fchmod(fd, mode);
    }
}

// Opens the lock folder, making it when missing and `create` is set. Every lock in it is
// only as safe as the folder: it must be a real directory of this user or of root (whoever
// makes it first owns the locks' names), and others may add entries but not replace them
// (sticky, as /tmp, or not writable by others). Otherwise -1 with `reason` set.
int OpenLockFolder(const std::string& folder, bool create, std::wstring& reason) {
    const bool made = create && ::mkdir(folder.c_str(), kFolderMode) == 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = GetSysErrorMsg();
        return -1;
    }
    if (made) SetModeIfOwned(fd, kFolderMode);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = GetSysErrorMsg();
    } else if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        reason = L"the folder belongs to another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        reason = L"others may replace the files in the folder";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// Opens (creating) the lock file in the open folder. Never blocks: a FIFO planted at the
// name would otherwise hold the open until someone writes to it. Only a regular file is a
// lock file; a planted symbolic link is refused (ELOOP) rather than followed. -1 with
// `reason` set on failure.
int OpenLockFile(int folder, const std::string& name, std::wstring& reason) {
    const int fd =
        ::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                 kLockFileMode);
    if (fd < 0) {
        reason = GetSysErrorMsg();
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = L"not a regular file";
        return -1;
    }
    SetModeIfOwned(fd, kLockFileMode);
    return fd;
}

// True when the file behind the descriptor was removed (or cannot be examined): a lock on
// it excludes nobody who opens the name afresh.
bool IsUnlinked(int fd) {
    struct stat st;
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// The path still names the file behind the descriptor (nobody replaced it meanwhile).
bool IsSameFile(int fd, const std::string& path) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// On Linux a named semaphore is the file "/dev/shm/sem." + name without its slash.
void SetSemaphoreMode(const std::string& name) {
    const std::string path = "/dev/shm/sem." + name.substr(1);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    SetModeIfOwned(fd, kSemaphoreMode);
    ::close(fd);
}

// Opens the marker, creating it with the value 1 when missing; SEM_FAILED with errno set on
// failure.
sem_t* OpenMarker(const std::string& name) {
    for (;;) {
        sem_t* sem = ::sem_open(name.c_str(), O_CREAT | O_EXCL, kSemaphoreMode, 1);
        if (sem != SEM_FAILED) {
            SetSemaphoreMode(name);
            return sem;
        }
        if (errno != EEXIST) return SEM_FAILED;
        sem = ::sem_open(name.c_str(), 0);
        // Gone between the two calls (the load-time sweep): create it again.
        if (sem != SEM_FAILED || errno != ENOENT) return sem;
    }
}

}  // namespace

// The lock record: the descriptor holding the flock and the marker semaphore. Destroying it
// releases the lock.
class NamedMutex::NamedMutexImpl {
public:
    static constexpr int kSemaphoreTaken = 0;
    static constexpr int kSemaphoreWasTaken = 1;
    static constexpr int kNoSemaphore = 2;

    NamedMutexImpl() = default;
    NamedMutexImpl(const NamedMutexImpl&) = delete;
    NamedMutexImpl& operator=(const NamedMutexImpl&) = delete;

    // Errors of the release are ignored: there is nobody to report them to.
    ~NamedMutexImpl() {
        if (semaphore) {
            // Back to 1 (free) before the flock goes, so the next holder finds it released.
            if (semaphoreState != kNoSemaphore) ::sem_post(semaphore);
            ::sem_close(semaphore);
        }
        // Removed while the flock is still held: a waiter that opened the old file finds it
        // unlinked once it gets the flock and locks the name afresh.
        if (removeOnRelease && fd >= 0) {
            if (semaphore) ::sem_unlink(semaphoreName.c_str());
            if (IsSameFile(fd, path)) ::unlink(path.c_str());
        }
        if (fd >= 0) ::close(fd);
    }

    int fd = -1;
    sem_t* semaphore = nullptr;
    int semaphoreState = kNoSemaphore;
    MutexAcquisitionStatus status = MutexAcquisitionStatus::Normal;
    bool removeOnRelease = false;
    std::string path;
    std::string semaphoreName;
};

namespace {

using MutexImpl = NamedMutex::NamedMutexImpl;

// One complete acquisition. Null when the lock was not taken; then `*error`, when given,
// holds the reason.
std::unique_ptr<MutexImpl> TryLockImpl(MutexAcquisitionStatus& status, const std::wstring& name,
                                       int timeout, bool useSemaphore, std::wstring* error) {
    auto fail = [error](std::wstring reason) {
        if (error) *error = std::move(reason);
        return std::unique_ptr<MutexImpl>();
    };
    // The steady clock: a change of the wall clock must not stretch or cut the wait.
    const auto start = std::chrono::steady_clock::now();
    const std::string folderPath = detail::MutexLockFolder();
    const std::string fileName = LockFileName(name);
    const std::string path = folderPath + "/" + fileName;
    std::wstring reason;
    const int folder = OpenLockFolder(folderPath, true, reason);
    if (folder < 0) {
        return fail(Format(L"Error opening mutex folder %1% : %2%", filesystem::PathStr(folderPath),
                           reason));
    }
    auto closeFolder = CreateScopeExitAction([folder] { ::close(folder); });
    const int operation = timeout < 0 ? LOCK_EX : LOCK_EX | LOCK_NB;

    auto impl = std::make_unique<MutexImpl>();
    for (;;) {
        const int fd = OpenLockFile(folder, fileName, reason);
        if (fd < 0) {
            return fail(
                Format(L"Error opening mutex file %1% : %2%", filesystem::PathStr(path), reason));
        }
        if (::flock(fd, operation) == 0) {
            if (!IsUnlinked(fd)) {
                impl->fd = fd;
                impl->path = path;
                break;
            }
            ::close(fd);  // the sweep removed the file meanwhile: lock the name afresh
            continue;
        }
        const int flockError = errno;
        if (IsUnlinked(fd)) {
            ::close(fd);
            continue;
        }
        ::close(fd);
        if (flockError == EINTR) continue;  // a signal is no reason to give up a wait
        if (flockError != EAGAIN) {
            errno = flockError;
            return fail(L"Error with flock : " + GetSysErrorMsg());
        }
        if (timeout == 0) return fail(kTimeoutReached);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (elapsed.count() > timeout) return fail(kTimeoutReached);
        SleepFor(DateTimeDelta(steps::Milliseconds(10)));
    }

    if (!useSemaphore) {
        status = MutexAcquisitionStatus::Normal;
        impl->status = status;
        return impl;
    }

    const std::string semaphoreName = detail::MakeSemaphoreName(name);
    auto semaphoreFailure = [&] {
        return Format(L"Error opening semaphore %1% (%2%) : %3%", name,
                      DecodeString<Encoding::UTF8>(semaphoreName.data(), semaphoreName.size(),
                                                   ovra::detail::BaseReplacePolicy<wchar_t>(L'?')),
                      GetSysErrorMsg());
    };
    sem_t* semaphore = OpenMarker(semaphoreName);
    if (semaphore == SEM_FAILED) return fail(semaphoreFailure());
    impl->semaphore = semaphore;
    impl->semaphoreName = semaphoreName;
    if (::sem_trywait(semaphore) == 0) {
        impl->semaphoreState = MutexImpl::kSemaphoreTaken;
        status = MutexAcquisitionStatus::Normal;
    } else if (errno == EAGAIN) {
        // Still taken although nobody holds the lock: its holder ended without releasing.
        impl->semaphoreState = MutexImpl::kSemaphoreWasTaken;
        status = MutexAcquisitionStatus::Abandoned;
    } else {
        std::wstring reason = semaphoreFailure();
        impl->semaphoreState = MutexImpl::kNoSemaphore;  // closed without a post
        return fail(std::move(reason));
    }
    impl->status = status;
    return impl;
}

std::unique_ptr<MutexImpl> LockOrThrow(const std::wstring& name, int timeout, bool useSemaphore) {
    MutexAcquisitionStatus status;
    std::wstring reason;
    std::unique_ptr<MutexImpl> impl = TryLockImpl(status, name, timeout, useSemaphore, &reason);
    if (!impl) {
        throw Exception(-1, L"Не удалось создать мьютекс с именем \"" + name + L"\". " + reason);
    }
    return impl;
}

std::optional<NamedMutex> TryLockOrEmpty(const std::wstring& name, int timeout, bool useSemaphore) {
    MutexAcquisitionStatus status;
    std::unique_ptr<MutexImpl> impl = TryLockImpl(status, name, timeout, useSemaphore, nullptr);
    if (!impl) return std::nullopt;
    return NamedMutex(std::move(impl));
}

}  // namespace

NamedMutex::NamedMutex(const std::wstring& name) : impl_(LockOrThrow(name, -1, true)) {}
NamedMutex::NamedMutex(const std::wstring& name, int timeout)
    : impl_(LockOrThrow(name, timeout, true)) {}
NamedMutex::NamedMutex(bool, const std::wstring& name) : impl_(LockOrThrow(name, -1, true)) {}
NamedMutex::NamedMutex(bool, const std::wstring& name, int timeout)
    : impl_(LockOrThrow(name, timeout, true)) {}
NamedMutex::NamedMutex(const std::wstring& name, bool useSemaphore)
    : impl_(LockOrThrow(name, -1, useSemaphore)) {}
NamedMutex::NamedMutex(std::unique_ptr<NamedMutexImpl> impl) : impl_(std::move(impl)) {}
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    impl_.swap(other.impl_);
    return *this;
}

NamedMutex::~NamedMutex() = default;

std::optional<NamedMutex> NamedMutex::TryLock(const std::wstring& name) {
    return TryLockOrEmpty(name, 0, true);
}
std::optional<NamedMutex> NamedMutex::TryLock(const std::wstring& name, int timeout) {
    return TryLockOrEmpty(name, timeout, true);
}
std::optional<NamedMutex> NamedMutex::TryLock(bool, const std::wstring& name) {
    return TryLockOrEmpty(name, 0, true);
}
std::optional<NamedMutex> NamedMutex::TryLock(bool, const std::wstring& name, int timeout) {
    return TryLockOrEmpty(name, timeout, true);
}
std::optional<NamedMutex> NamedMutex::TryLock(const std::wstring& name, int timeout,
                                              bool useSemaphore) {
    return TryLockOrEmpty(name, timeout, useSemaphore);
}

std::optional<NamedMutex> NamedMutex::TryLockExisting(const std::wstring& name) {
    try {
        const std::string folderPath = detail::MutexLockFolder();
        const std::string fileName = LockFileName(name);
        std::wstring reason;
        const int folder = OpenLockFolder(folderPath, false, reason);
        if (folder < 0) return std::nullopt;
        const int fd =
            ::openat(folder, fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        ::close(folder);
        if (fd < 0) return std::nullopt;
        const std::string path = folderPath + "/" + fileName;
        auto impl = std::make_unique<MutexImpl>();
        impl->fd = fd;
        impl->path = path;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || IsUnlinked(fd)) return std::nullopt;
        return NamedMutex(std::move(impl));
    } catch (...) {
        return std::nullopt;  // a name that does not encode has no lock file
    }
}

MutexAcquisitionStatus NamedMutex::AcquisitionStatus() const { return impl_->status; }

void NamedMutex::RemoveOnRelease() { impl_->removeOnRelease = true; }

namespace detail {

int LibraryLockTimeout() { return libraryLockTimeout.load(); }

void SetLibraryLockTimeout(int milliseconds) { libraryLockTimeout.store(milliseconds); }

namespace {

// Removes one lock file of the swept folder when nobody holds it, and its marker when free.
void SweepLockFile(int folder, const std::string& file) noexcept {
    try {
        const int fd =
            ::openat(folder, file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        auto closeFile = CreateScopeExitAction([fd] { ::close(fd); });
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;  // somebody holds it
        ::unlinkat(folder, file.c_str(), 0);
        if (file.rfind(kLockFilePrefix, 0) != 0) return;
        const std::string encoded = file.substr(sizeof(kLockFilePrefix) - 1);
        const std::wstring name = DecodeString<Encoding::FileSystem>(encoded.data(), encoded.size(),
                                                                     ExceptionThrowPolicy());
        const std::string semaphoreName = MakeSemaphoreName(name);
        sem_t* semaphore = ::sem_open(semaphoreName.c_str(), 0);
        if (semaphore == SEM_FAILED) return;
        int value = 0;
        const bool read = ::sem_getvalue(semaphore, &value) == 0;
        ::sem_close(semaphore);
        // A taken marker stays: the next holder must learn that its previous holder ended
        // without releasing.
        if (read && value == 1) ::sem_unlink(semaphoreName.c_str());
    } catch (...) {
        // A name that does not decode: the file is gone, its marker stays.
    }
}

}  // namespace

std::string MakeSemaphoreName(const std::wstring& mutexName) {
    constexpr std::size_t kLimit = 250;
    const std::wstring text = L"/ovra_" + ReplaceSlashes(mutexName);
    const std::string utf8 =
        EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
    if (utf8.size() <= kLimit) return utf8;
    const std::wstring hash = Hash(StringView(text));
    std::string hashText =
        EncodeString<Encoding::UTF8>(hash.data(), hash.size(), ExceptionThrowPolicy());
    if (hashText.size() >= 252) hashText = hashText.substr(8, 16);
    const std::size_t kept =
        std::min(hashText.size() < kLimit ? kLimit - hashText.size() : 0, utf8.size());
    return utf8.substr(0, kept) + "-" + hashText;
}

std::string MutexLockFolder() {
    const std::string space = IpcNamespace();
    return space.empty() ? std::string(kLockFolder) : std::string(kLockFolder) + "_" + space;
}

void CollectMutexGarbage() noexcept {
    try {
        CollectMutexGarbage(MutexLockFolder());
    } catch (...) {
        // No memory for the folder's name: nothing is swept.
    }
}

void CollectMutexGarbage(const std::string& folderPath) noexcept {
    try {
        // Only a folder that is what it claims to be: a real directory of this user or of
        // root. Anyone could have made "/tmp/.ovra_mtx" a link to a folder of someone else.
        const int folder =
            ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) return;
        auto closeFolder = CreateScopeExitAction([folder] { ::close(folder); });
        struct stat st;
        if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_uid != ::geteuid() && st.st_uid != 0)) {
            return;
        }
        // The walk only names the files; every action goes through the checked descriptor.
        filesystem::detail::IterateFilesImpl(folderPath, L".*", filesystem::Path,
                                             boost::filesystem::regular_file, false, false,
                                             [folder](const boost::filesystem::path& path) {
                                                 SweepLockFile(folder, path.filename().native());
                                                 return true;
                                             });
    } catch (...) {
        // The sweep is a courtesy: an error ends it where it is.
    }
}

}  // namespace detail
}  // namespace ovra
