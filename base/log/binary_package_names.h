// Names of binary log packages (".logpack2" files) and of the locks that guard them; shared
// by BinaryFileSink and BinaryFileSource.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "base/datetime/date_time.h"

namespace ovra::log::detail {

// The frame length a reader accepts: 1 to this many bytes (10 MiB less one).
constexpr uint64_t kMaxLogPackFrame = 10485759;

// The path with "." elements dropped and each ".." removing the element before it; the
// file system is not consulted.
boost::filesystem::path NormalizePackagePath(const boost::filesystem::path& path);

// The lock of one package file, and the lock of a folder's folder-wide operations. Both are
// built from the whole normalised path with its separators kept (escaped), so two
// different files or folders never share a lock, and a package lock never equals a folder
// lock. Paths so long that the lock file name exceeds the system's limit cannot be locked.
std::wstring PackageLockName(const boost::filesystem::path& normalizedFile);
std::wstring PackageFolderLockName(const boost::filesystem::path& normalizedFolder);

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
