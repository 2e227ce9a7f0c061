// ovra::NamedMutex: a machine-wide lock identified by a name, held from construction to
// destruction. It excludes every holder of the same name in any process of the machine and
// every other NamedMutex object of that name in this process. A marker semaphore tells the
// next holder whether the previous one released the lock or ended while holding it.
//
//   ovra::NamedMutex lock(L"logs/errors", 5000);   // waits up to 5 s, else throws
//   if (lock.AcquisitionStatus() == ovra::MutexAcquisitionStatus::Abandoned) {
//       // repair what the holder that ended left half done
//   }
//   if (auto held = ovra::NamedMutex::TryLock(L"cache")) { /* use the cache */ }
//
// The lock is an exclusive flock of the file "/tmp/.ovra_mtx/mt_" + name ('/' in the name
// becomes '_', so "a/b" and "a_b" are one mutex); the marker is the POSIX semaphore named by
// detail::MakeSemaphoreName. Lock files and semaphores outlive their holders for the next
// one; stale ones are removed when the library is loaded. A process with an IPC namespace
// (base/process/ipc_namespace.h) keeps its lock files in a folder of its own.
//
// The lock folder is used only when it is a real directory of this user or of root whose
// entries others cannot replace (sticky, or not writable by others), and a lock file only
// when it is a regular file; it is opened without waiting, so that nothing another user
// plants at a name (a FIFO, say) holds an acquisition beyond its time-out. Otherwise the
// acquisition fails with the reason "Error opening mutex folder <folder> : ..." or "Error
// opening mutex file <file> : not a regular file".
//
// Time-outs are in milliseconds: negative waits without limit, 0 makes one attempt, a
// positive value retries every 10 ms for that long. One object must not be used by two
// threads at once; a thread asking again for a name it holds blocks on itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

enum class MutexAcquisitionStatus : int32_t {
    // The previous holder released the lock (or this is the first use, or no marker is used).
    Normal = 0,
    // The previous holder ended (was killed, crashed) while holding the lock.
    Abandoned = 1,
};

class NamedMutex {
public:
    class NamedMutexImpl;

    // Each takes the lock or throws ovra::Exception (code -1, not logged): "Не удалось
    // создать мьютекс с именем \"<name>\". <reason>". The leading bool of some forms has no
    // effect.
    explicit NamedMutex(const std::wstring& name);
    NamedMutex(const std::wstring& name, int timeout);
    NamedMutex(bool, const std::wstring& name);
    NamedMutex(bool, const std::wstring& name, int timeout);
    NamedMutex(const std::wstring& name, bool useSemaphore);
    // Wraps a lock already taken.
    explicit NamedMutex(std::unique_ptr<NamedMutexImpl> impl);
    NamedMutex(NamedMutex&& other) noexcept;
    // Swaps: the lock this object held is released when `other` is destroyed.
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    // Releases the lock; never throws.
    ~NamedMutex();

    // Empty when the lock was not taken (busy, timed out or failed); never throws for that.
    static std::optional<NamedMutex> TryLock(const std::wstring& name);
    static std::optional<NamedMutex> TryLock(const std::wstring& name, int timeout);
    static std::optional<NamedMutex> TryLock(bool, const std::wstring& name);
    static std::optional<NamedMutex> TryLock(bool, const std::wstring& name, int timeout);
    static std::optional<NamedMutex> TryLock(const std::wstring& name, int timeout,
                                             bool useSemaphore);

    // The lock only when its lock file is there and nobody holds it, without a marker
    // semaphore: whether the holder of a name has ended, without making the name's file.
    static std::optional<NamedMutex> TryLockExisting(const std::wstring& name);

    // Not on a moved-from object.
    MutexAcquisitionStatus AcquisitionStatus() const;

    // Makes the release also remove the lock file and the marker semaphore, for names used
    // once (one per file, say) that would otherwise pile up until the next load-time sweep.
    // Whoever waits for the name meanwhile locks it afresh. Not on a moved-from object.
    void RemoveOnRelease();

private:
    std::unique_ptr<NamedMutexImpl> impl_;
};

namespace detail {

// How long the library waits for a named lock it takes on its own behalf (a shared-memory
// segment's, a per-user settings file's), in milliseconds: 30 000 unless changed. The lock
// files lie in a folder every user can write to, so a holder that keeps one longer may be
// stuck or hostile, and the operation fails instead of blocking the process for good.
int LibraryLockTimeout();
// Changes that limit for the whole process; a negative value waits without limit.
void SetLibraryLockTimeout(int milliseconds);

// The marker semaphore's name: "/ovra_" + name with '/' as '_', in UTF-8. Past 250 bytes it
// is cut and followed by "-" and the hash of the full text, at most 251 bytes in all.
std::string MakeSemaphoreName(const std::wstring& mutexName);

// The folder of the lock files: "/tmp/.ovra_mtx", or "/tmp/.ovra_mtx_" + the process's IPC
// namespace when it has one.
std::string MutexLockFolder();

// Removes the lock files in MutexLockFolder() that nobody holds, and their semaphores when
// free. Runs once when the library is loaded; reports nothing.
void CollectMutexGarbage() noexcept;
// The same sweep of another folder. Does nothing unless the folder is a real directory (not
// a link) owned by this user or by root; symbolic links inside it are neither followed nor
// removed.
void CollectMutexGarbage(const std::string& folder) noexcept;

}  // namespace detail
}  // namespace ovra
