/*
 * Creates, deletes, measures and copies directory trees through Boost.Filesystem. Operations on a
 * given folder mostly normalise the path with Translate2UNC, check what is on the disk and then
 * act; creating and deleting look at the disk again to decide the result. Creating a folder that
 * exists or deleting one that is absent counts as success. Failures are reported in different
 * ways, by a false result, an error code or an exception, so a caller has to know which form it
 * uses.
 */
#include "base/files/directories.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <vector>

#include "base/files/directory_walk.h"
#include "base/files/file_helpers.h"
#include "base/files/file_status.h"
#include "base/files/file_streams.h"
#include "base/files/path_helpers.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace boost::filesystem {

path current_path_t() { return current_path(); }

}  // namespace boost::filesystem

namespace ovra::filesystem {

namespace fs = boost::filesystem;

namespace {

// The status call follows links, so for a link the answer concerns its target.
bool Gone(const fs::path& normalised) { return !detail::Exists(fs::status(normalised)); }

// Every regular file below the folder, at any depth, in walk order.
std::vector<fs::path> RegularFilesBelow(const fs::path& folder, bool followLinks) {
    // The list is complete before a caller acts on it, so creating, changing or removing files
    // afterwards cannot disturb the walk.
    std::vector<fs::path> files;
    detail::IterateFilesImpl(folder, StringView(L".*"), Name, fs::regular_file, true, followLinks,
                             [&](const fs::path& file) {
                                 files.push_back(file);
                                 return true;
                             });
    return files;
}

[[noreturn]] void ThrowTraced(const wchar_t* format, const std::wstring& path) {
    std::wstring message = Format(StringView(format), path);
    ovra::detail::ThrowTracedError(-1, message);
}

[[noreturn]] void ThrowFileSystemError(const std::wstring& reason) {
    ovra::detail::ThrowInternalErrorFormat(L"Ошибка файловой системы: %1%", reason);
}

}  // namespace

std::wstring WorkingDir() { return PathStr(fs::current_path_t()); }

void ChangeWorkingDir(const fs::path& folder) {
    try {
        fs::current_path(folder);
    } catch (const fs::filesystem_error&) {
        ovra::detail::ThrowInternalError(L"Ошибка при смене рабочего каталога");
    }
}

bool CreateDir(const fs::path& folder) {
    if (folder.empty()) return true;
    const fs::path normalised = Translate2UNC(folder);
    if (detail::Exists(fs::status(normalised))) return true;
    // The error is dropped because the check below decides: if another process creates the folder
    // at the same moment, the result is still true.
    boost::system::error_code ignored;
    fs::create_directories(normalised, ignored);
    return detail::Exists(fs::status(normalised));
}

bool CreateDirByFileName(const fs::path& file) {
    const fs::path parent = file.parent_path();
    // A bare name such as "a.txt" has no parent part, so there is nothing to create.
    if (parent.empty()) return true;
    const fs::path normalised = Translate2UNC(parent);
    if (detail::Exists(fs::status(normalised))) return true;
    // Unlike CreateDir, this uses the throwing overload: a failure leaves as filesystem_error,
    // which CopyDirectory catches and turns into false.
    fs::create_directories(normalised);
    return detail::Exists(fs::status(normalised));
}

bool CreateEmptyFile(const fs::path& file) {
    // An existing file is returned before any stream is opened on it, so its content stays as it
    // was.
    if (!file.empty() && FileExist(file)) return true;
    if (!CreateDirByFileName(file)) return false;
    {
        std::ofstream stream;
        OpenBinaryFile(stream, file);
        stream.close();
    }
    return !file.empty() && FileExist(file);
}

bool DeleteDir(const fs::path& folder, boost::system::error_code& code) {
    if (folder.empty()) return true;
    const fs::path normalised = Translate2UNC(folder);
    if (Gone(normalised)) return true;
    // remove_all does not follow links: a link inside the tree goes, its target stays.
    fs::remove_all(normalised, code);
    // The caller finds the reason in code. The early returns above leave code untouched, so it
    // should be read only after a false result.
    if (code) return false;
    return Gone(normalised);
}

bool DeleteDir(const fs::path& folder) {
    boost::system::error_code code;
    return DeleteDir(folder, code);
}

bool DeleteDirOrThrow(const fs::path& folder) {
    if (folder.empty()) return true;
    const fs::path normalised = Translate2UNC(folder);
    if (Gone(normalised)) return true;
    try {
        boost::system::error_code code;
        fs::remove_all(normalised, code);
        if (code) {
            const std::string reason = code.message();
            ThrowFileSystemError(
                DecodeString<Encoding::UTF8>(reason.data(), reason.size(), ExceptionThrowPolicy()));
        }
        return Gone(normalised);
    } catch (const fs::filesystem_error& e) {
        // Reached when Boost throws in spite of the error code above, for instance from the status
        // call in Gone when the path cannot be examined.
        ThrowFileSystemError(DecodeExceptionMessage(BinaryStringView(e.what())));
    }
}

bool DeleteDirectoryForce(const fs::path& folder) {
    if (folder.empty()) return true;
    const fs::path normalised = Translate2UNC(folder);
    if (Gone(normalised)) return true;
    // The tree is walked without entering links, and only files that are themselves regular
    // files are made writable: nothing outside the tree may change its permissions. A path
    // that is itself a link is only unlinked.
    if (!fs::is_symlink(fs::symlink_status(normalised))) {
        for (const fs::path& file : RegularFilesBelow(normalised, false)) {
            struct stat info {};
            // lstat describes the entry itself and not a link's target. The mask 07777 drops the
            // file type bits and keeps the permissions, so mode 0444 becomes 0644. A failed chmod
            // is ignored, because remove_all below decides the outcome.
            if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                !(info.st_mode & S_IWUSR)) {
                (void)::chmod(file.c_str(), (info.st_mode & 07777) | S_IWUSR);
            }
        }
    }
    boost::system::error_code code;
    fs::remove_all(normalised, code);
    if (code) return false;
    return Gone(normalised);
}

unsigned long DirFileCount(const fs::path& folder) {
    if (folder.empty()) return 0;
    const fs::path normalised = Translate2UNC(folder);
    if (!fs::is_directory(fs::status(normalised))) return 0;
    unsigned long count = 0;
    // Looks at direct entries only, without descending into subfolders.
    for (fs::directory_iterator it(normalised), end; it != end; ++it) {
        // With an error code, an entry that cannot be examined, such as one deleted meanwhile, is
        // left uncounted instead of ending the count with an exception. A link to a regular file
        // is counted, since status follows it.
        boost::system::error_code code;
        if (fs::is_regular_file(fs::status(Translate2UNC(it->path()), code))) ++count;
    }
    return count;
}

unsigned long DirSize(const fs::path& folder) {
    if (folder.empty()) ThrowTraced(L"Попытка получить размер несуществующего каталога %1%", L"");
    const fs::path normalised = Translate2UNC(folder);
    // One status serves both checks, so a missing path and a path that is not a folder get their
    // own messages.
    const fs::file_status status = fs::status(normalised);
    if (!detail::Exists(status)) {
        ThrowTraced(L"Попытка получить размер несуществующего каталога %1%", PathStr(normalised));
    }
    if (!fs::is_directory(status)) ThrowTraced(L"%1% не является директорией", PathStr(normalised));
    unsigned long total = 0;
    // Links are followed here, so files reached through them add to the total.
    for (const fs::path& file : RegularFilesBelow(normalised, true)) total += FileSize(file);
    return total;
}

bool CopyDirectory(const fs::path& destination, const fs::path& source, bool overwrite) {
    const fs::path normalisedSource = Translate2UNC(source);
    const fs::path normalisedDestination = Translate2UNC(destination);
    // Cutting this many characters off a file's path leaves the part below the source: with source
    // "/a/src" the length is 6, and "/a/src/x/y.txt" gives "/x/y.txt". This relies on both paths
    // being normalised the same way.
    const std::size_t prefixLength = PathStr(normalisedSource).size();
    try {
        // Only regular files are listed, so empty folders are not recreated in the destination.
        // The list is taken before the first copy, so files added by the copying are not picked
        // up.
        for (const fs::path& file : RegularFilesBelow(normalisedSource, true)) {
            const std::wstring relative = PathStr(Translate2UNC(file)).substr(prefixLength);
            const fs::path target =
                Translate2UNC(normalisedDestination / detail::PathFromText(StringView(relative)));
            if (FileExist(target)) {
                // A skipped file is not a failure: the result can still be true.
                if (!overwrite) continue;
                // The old file must go first, because copy_options::none makes copy_file fail on
                // an existing target.
                fs::remove(target);
            }
            CreateDirByFileName(target);
            fs::copy_file(Translate2UNC(file), target, fs::copy_options::none);
        }
    } catch (const fs::filesystem_error&) {
        // Stops at the first file system error; files copied before it stay in the destination.
        return false;
    }
    return true;
}

}  // namespace ovra::filesystem
