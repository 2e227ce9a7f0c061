// Names of binary log packages (".logpack2" files) and the locks that guard them; shared by
// BinaryFileSink and BinaryFileSource.
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime/date_time.h"
#include "base/process/named_mutex.h"

namespace ovra::log::detail {

// The frame length a reader accepts: 1 to this many bytes (10 MiB less one).
constexpr uint64_t kMaxLogPackFrame = 10485759;

// How long a folder-wide operation waits for another one on the same folder. They take
// milliseconds; a holder that keeps the folder far longer is stuck or hostile.
constexpr std::chrono::milliseconds kFolderLockWait{30000};

// The path with "." elements dropped and each ".." removing the element before it; the
// file system is not consulted.
boost::filesystem::path NormalizePackagePath(const boost::filesystem::path& path);

// What a folder is, whatever path names it: the device and inode of the folder itself.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The identity of the folder at the path (links followed); empty when there is no folder
// to open there.
std::optional<FolderIdentity> IdentifyFolder(const boost::filesystem::path& folder);

// The lock of one package file (its folder's identity and its file name), and the lock of a
// folder's folder-wide operations. Every path that reaches the same folder gives the same
// lock, two different files or folders never share one, and a package lock never equals a
// folder lock. The names are short whatever the path's length: the file name enters as a
// hash.
std::wstring PackageLockName(const FolderIdentity& folder, const boost::filesystem::path& fileName);
std::wstring PackageFolderLockName(const FolderIdentity& folder);

// The lock of one package, taken without waiting and removed with its release; empty when
// another holder has it or it cannot be made (the folder missing, say).
std::optional<NamedMutex> TryPackageLock(const boost::filesystem::path& normalizedFile);

// The lock of the folder's folder-wide operations, waiting up to `wait` for another holder.
// Throws ovra::Exception when the folder cannot be opened, the lock cannot be made or the
// wait runs out.
NamedMutex LockPackageFolder(const boost::filesystem::path& normalizedFolder,
                             std::chrono::milliseconds wait);

// "<time>-<counter>.logpack2", the time by "%Y-%m-%dT%H%M%S%N".
std::wstring PackageFileName(const DateTime& created, unsigned long counter);
// The creation time a package name states (the text before its last "-"); not-a-date-time
// when it states none.
DateTime PackageCreationTime(const boost::filesystem::path& file);

// Up to `limit` regular files of the folder named "*.logpack2" (case ignored), in the
// directory's order.
std::vector<boost::filesystem::path> ListPackages(const boost::filesystem::path& folder,
                                                  unsigned long limit);

}  // namespace ovra::log::detail
