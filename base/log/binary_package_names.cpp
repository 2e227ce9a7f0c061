/*
 * Turns paths into names: a package's file name from its creation time and a counter, and the
 * names of the locks that guard a package or its folder. A path is first normalized as text. Then
 * its folder is opened for its device and inode, and these numbers, not the path, go into the lock
 * name given to NamedMutex. A package lock is tried once and any failure comes back as empty,
 * whereas the folder lock waits and throws. The remaining functions read the time back out of a
 * file name and list a folder's packages.
 */
#include "base/log/binary_package_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <iterator>

#include "base/files/directory_walk.h"
#include "base/files/path_helpers.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/murmur_hash.h"

namespace ovra::log::detail {

namespace fs = boost::filesystem;

namespace {

constexpr const wchar_t* kTimeFormat = L"%Y-%m-%dT%H%M%S%N";

std::wstring Hex64(uint64_t value) {
    // A 64-bit value has at most 16 hexadecimal digits; the 17th place is for the terminator.
    wchar_t text[17];
    std::swprintf(text, std::size(text), L"%llx", static_cast<unsigned long long>(value));
    return text;
}

std::wstring IdentityText(const FolderIdentity& folder) {
    // The dash keeps the two numbers apart: without it device 0x12 with inode 3 and device 1 with
    // inode 0x23 would both give "123".
    return Hex64(folder.device) + L"-" + Hex64(folder.inode);
}

}  // namespace

fs::path NormalizePackagePath(const fs::path& path) {
    std::vector<fs::path> elements;
    for (const fs::path& element : path) {
        if (element == "." || element.empty()) continue;
        if (element == "..") {
            // The root directory is an element of its own, so ".." directly below "/" leaves "/"
            // in place: "/../a" gives "/a".
            if (!elements.empty() && !(elements.size() == 1 && path.has_root_directory())) {
                elements.pop_back();
            }
            continue;
        }
        elements.push_back(element);
    }
    fs::path result;
    for (const fs::path& element : elements) result /= element;
    return result;
}

std::optional<FolderIdentity> IdentifyFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, and "a/.." normalizes to an empty one; both mean
    // the current folder.
    const std::string path = folder.empty() ? std::string(".") : folder.string();
    // O_DIRECTORY makes the open fail for anything but a folder, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile by other threads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return std::nullopt;
    return FolderIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::wstring PackageLockName(const FolderIdentity& folder, const fs::path& fileName) {
    // The "file" and "folder" prefixes keep the two kinds of lock apart even for one folder
    // identity.
    return L"logpack2-file-" + IdentityText(folder) + L"-" + Hash(filesystem::PathStr(fileName));
}

std::wstring PackageFolderLockName(const FolderIdentity& folder) {
    return L"logpack2-folder-" + IdentityText(folder);
}

std::optional<NamedMutex> TryPackageLock(const fs::path& normalizedFile) {
    try {
        const std::optional<FolderIdentity> folder = IdentifyFolder(normalizedFile.parent_path());
        if (!folder) return std::nullopt;
        // No marker semaphore: nobody asks how the previous holder ended.
        std::optional<NamedMutex> lock =
            NamedMutex::TryLock(PackageLockName(*folder, normalizedFile.filename()), 0, false);
        // Set only on a lock that was obtained, so a failed attempt does not touch the holder's
        // lock.
        if (lock) lock->RemoveOnRelease();
        return lock;
    } catch (...) {
        // To the caller a failure looks the same as a package in use: it leaves the package alone.
        return std::nullopt;
    }
}

NamedMutex LockPackageFolder(const fs::path& normalizedFolder, std::chrono::milliseconds wait) {
    const std::optional<FolderIdentity> folder = IdentifyFolder(normalizedFolder);
    if (!folder) {
        throw Exception(-1, Format(L"Не удалось открыть папку пакетов логов \"%1%\": %2%",
                                   filesystem::PathStr(normalizedFolder), GetSysErrorMsg()));
    }
    // A negative wait counts as 0, a single attempt.
    std::optional<NamedMutex> lock =
        NamedMutex::TryLock(PackageFolderLockName(*folder),
                            static_cast<int>(std::max<int64_t>(wait.count(), 0)), false);
    if (!lock) {
        throw Exception(-1, Format(L"Не удалось занять папку пакетов логов \"%1%\" за %2% мс: "
                                   L"её держит другой процесс, или блокировку нельзя создать",
                                   filesystem::PathStr(normalizedFolder), wait.count()));
    }
    lock->RemoveOnRelease();
    return std::move(*lock);
}

std::wstring PackageFileName(const DateTime& created, unsigned long counter) {
    return created.ToString(StringView(kTimeFormat)) + L"-" + std::to_wstring(counter) +
           L".logpack2";
}

DateTime PackageCreationTime(const fs::path& file) {
    // Names of other shapes, also names that are no UTF-8, are skipped quietly rather than
    // through a parse warning each.
    try {
        const std::wstring name = filesystem::PathStr(file.filename());
        const std::size_t dash = name.rfind(L'-');
        // "2024-05-01T101530" has 17 characters, so the last dash of a dated name stands at index
        // 17 or later; in "notes-1.logpack2" it stands at 5. This test comes first, which makes
        // the looks at characters 4 and 0 valid.
        if (dash == std::wstring::npos || dash < 17 || name.compare(4, 1, L"-") != 0 ||
            !std::iswdigit(name[0])) {
            return DateTime::NotADateTime();
        }
        return DateTime::FromString(name.substr(0, dash), StringView(kTimeFormat),
                                    DateTimeDefaults());
    } catch (...) {
        return DateTime::NotADateTime();
    }
}

std::vector<fs::path> ListPackages(const fs::path& folder, unsigned long limit) {
    std::vector<fs::path> files;
    // The callback below adds a file before it compares, so without this a limit of 0 would still
    // list one.
    if (limit == 0) return files;
    filesystem::detail::IterateFilesImpl(folder, StringView(L".*\\.logpack2"), filesystem::Name,
                                         fs::regular_file, false, false, [&](const fs::path& file) {
                                             files.push_back(file);
                                             // False ends the walk, so a small limit does not cost
                                             // a pass over a large folder.
                                             return files.size() < limit;
                                         });
    return files;
}

}  // namespace ovra::log::detail
