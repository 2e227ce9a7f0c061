/*
 * Reads and changes file times, sizes and attributes, and deletes, renames, copies and links
 * files. Most of the outer functions normalise the path with Translate2UNC before they touch the
 * disk, and several first check that the file exists. The functions in the nested unsafe namespace
 * take the path as given, and the outer versions call them once their checks have passed. Failures
 * are reported in two ways, by exception or by a false result with an optional error code, so
 * callers need to know which kind they are using.
 */
#include "base/files/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <ctime>
#include <limits>

#include "base/datetime/utc_offset.h"
#include "base/files/file_status.h"
#include "base/files/path_helpers.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

namespace {

// DateTime's tick count of 1970-01-01 00:00:00.
constexpr int64_t kUnixEpochDateTimeTicks = 210866803200000000;
// One tick is a microsecond.
constexpr int64_t kDateTimeTicksPerSecond = 1000000;

// Scales to ticks, moves the origin from 1970 to DateTime's own and adds the UTC offset, so the
// result is local time. With a zero offset, second 1 becomes 210866803201000000 ticks.
DateTime FromUnixSeconds(std::time_t seconds) {
    return DateTime::FromTicks(static_cast<int64_t>(seconds) * kDateTimeTicksPerSecond +
                               kUnixEpochDateTimeTicks + ovra::detail::UTCOffsetTicks());
}

// Undoes FromUnixSeconds, so the offset is subtracted here. The integer division drops fractions:
// 1.5 seconds after 1970 gives 1.
std::time_t ToUnixSeconds(const DateTime& time) {
    return static_cast<std::time_t>(
        (time.Ticks() - kUnixEpochDateTimeTicks - ovra::detail::UTCOffsetTicks()) /
        kDateTimeTicksPerSecond);
}

// An ordinary valid date, so it cannot be told from a real answer by its value; callers have to
// look at the `ok` flag.
DateTime FallbackCreationTime() { return DateTime(2001, 1, 1, 1, 1, 1); }

std::wstring Decoded(const std::string& text) {
    return DecodeExceptionMessage(BinaryStringView(text.data(), text.size()));
}

[[noreturn]] void ThrowTracedPathError(const wchar_t* format, const std::wstring& path) {
    std::wstring message = Format(StringView(format), path);
    ovra::detail::ThrowTracedError(-1, message);
}

// Removes what a symbolic link's place holds, for CreateSymlink.
void ClearLinkPlace(const fs::path& link) {
    // status follows links, so a dangling link looks absent to it; the second test, on the link
    // itself, finds that case. In both branches remove takes away the link and not its target. A
    // folder that is not empty makes remove throw, which CreateSymlink reports.
    if (detail::Exists(fs::status(link))) {
        fs::remove(link);
    } else if (fs::is_symlink(fs::symlink_status(link))) {
        fs::remove(link);
    }
}

// Completed, normalised, without one trailing separator, then normalised again.
fs::path PrepareSymlinkArgument(const fs::path& path) {
    std::wstring text = AbsolutePath(path);
    // A path that ends in a separator is resolved through a link to the folder behind it, so the
    // separator has to go before the link itself can be tested or replaced.
    if (!text.empty() && (text.back() == L'/' || text.back() == L'\\')) text.pop_back();
    return Translate2UNC(detail::PathFromText(StringView(text)));
}

}  // namespace

DateTime GetFileLastWriteTime(const fs::path& path) {
    if (path.empty() || !FileExist(path)) {
        ovra::detail::ThrowInternalErrorFormat(
            L"Попытка получить дату изменения несуществующего файла %1%", PathStr(path));
    }
    return unsafe::GetFileLastWriteTime(Translate2UNC(path));
}

void SetFileLastWriteTime(const fs::path& path, const DateTime& time) {
    if (path.empty() || !FileExist(path)) {
        ovra::detail::ThrowInternalErrorFormat(
            L"Попытка задать дату изменения несуществующему файлу %1%", PathStr(path));
    }
    // The given time is local and the file system stores UTC seconds, so parts of a second are
    // lost on the way.
    fs::last_write_time(Translate2UNC(path), ToUnixSeconds(time));
}

DateTime CreationDateTime(const fs::path& path, bool& ok) {
    // Set first and cleared on each failing path, so the caller's earlier value does not matter.
    ok = true;
    if (path.empty() || !FileExist(path)) {
        ok = false;
        return FallbackCreationTime();
    }
    std::string name;
    try {
        const std::wstring text = PathStr(path);
        // A name that cannot be encoded for the file system is reported through `ok`, as a missing
        // file is, and not as an exception.
        name = EncodeString<Encoding::FileSystem>(text.data(), text.size(), ExceptionThrowPolicy());
    } catch (const std::exception&) {
        ok = false;
        return FallbackCreationTime();
    }
    struct stat info {};
    std::tm local{};
    if (::stat(name.c_str(), &info) != 0 || !::localtime_r(&info.st_ctime, &local)) {
        ok = false;
        return FallbackCreationTime();
    }
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec);
}

bool FileSize(const fs::path& path, unsigned long& size, boost::system::error_code* code) {
    if (path.empty()) {
        if (code) code->assign(ENOENT, boost::system::generic_category());
        return false;
    }
    fs::path normalised;
    try {
        // Normalising can throw, but this overload reports by result, so the exception becomes
        // EINVAL and the size is set to the largest value.
        normalised = Translate2UNC(path);
    } catch (const std::exception&) {
        size = std::numeric_limits<unsigned long>::max();
        if (code) code->assign(EINVAL, boost::system::generic_category());
        return false;
    }
    return unsafe::FileSize(normalised, size, code);
}

unsigned long FileSize(const fs::path& path) {
    if (path.empty())
        ThrowTracedPathError(L"Попытка получить размер несуществующего файла %1%", L"");
    const fs::path normalised = Translate2UNC(path);
    // One status query serves both checks below, so a missing file and a folder each get their own
    // message before the size is read.
    const fs::file_status status = fs::status(normalised);
    if (!detail::Exists(status)) {
        ThrowTracedPathError(L"Попытка получить размер несуществующего файла %1%",
                             PathStr(normalised));
    }
    if (fs::is_directory(status)) {
        ThrowTracedPathError(L"Попытка получить размер директории %1%", PathStr(normalised));
    }
    return unsafe::FileSize(normalised);
}

unsigned long AvailableDiskSpace(const fs::path& path) {
    boost::system::error_code code;
    // Tries the given path first, then the root folder, which helps when the path does not exist
    // yet. If both queries fail, the largest long is returned and no error is reported.
    fs::space_info info = fs::space(path, code);
    if (!code) return info.available;
    info = fs::space("/", code);
    if (!code) return info.available;
    return static_cast<unsigned long>(std::numeric_limits<long>::max());
}

unsigned int ReadFileAttr(const fs::path& path) {
    unsigned int attributes = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        // Only one class of permission bits counts, as in the system's own check: owner, else
        // group, else others. A file with mode 0466 owned by the caller is therefore read-only,
        // although others may write to it.
        mode_t writeBit = S_IWOTH;
        if (info.st_uid == ::getuid()) {
            writeBit = S_IWUSR;
        } else if (info.st_gid == ::getgid()) {
            writeBit = S_IWGRP;
        }
        if (!(info.st_mode & writeBit)) attributes |= ReadOnlyAttribute;
        // The top bit of the type field: regular files (and sockets).
        if (info.st_mode & 0100000) attributes |= NormalAttribute;
    }
    const std::wstring name = PathStr(path.filename());
    // Depends on the name alone, so a missing ".x" still gets the hidden attribute while the other
    // two stay unset.
    if (!name.empty() && name.front() == L'.') attributes |= HiddenAttribute;
    return attributes;
}

bool SetFileAttr(const fs::path& path, unsigned int attributes) {
    // The whole mode is replaced, not just the write bits, so any finer permissions the file had
    // are lost. ReadOnlyAttribute is the only flag that has an effect here.
    const fs::perms mode = (attributes & ReadOnlyAttribute) ? fs::perms(0555) : fs::perms(0777);
    boost::system::error_code code;
    fs::permissions(path, mode, code);
    return !code;
}

bool FileDelete(const fs::path& path, boost::system::error_code* code) {
    try {
        const fs::path normalised = Translate2UNC(path);
        boost::system::error_code local;
        const fs::file_status status = fs::status(normalised, local);
        // A file that is already gone counts as deleted. `code` is written only on failure, so
        // callers should judge by the result and not by an error code left from earlier.
        if (!detail::Exists(status)) return true;
        fs::remove(normalised, local);
        if (!local) return true;
        if (code) *code = local;
        return false;
    } catch (const std::exception&) {
        if (code) code->assign(EINVAL, boost::system::generic_category());
        return false;
    }
}

bool FileDeleteForce(const fs::path& path) {
    // Deleting needs write access to the folder, not to the file; the owner's write bit is
    // added only so that systems that refuse to remove read-only files do not stand in the
    // way. A link is never followed: its target is outside what is being deleted.
    struct stat info {};
    // The mask 07777 drops the file type and keeps all permission bits, so 0444 becomes 0644. The
    // result of chmod is ignored because the deletion below decides the outcome.
    if (!path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        !(info.st_mode & S_IWUSR)) {
        (void)::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
    return FileDelete(path, nullptr);
}

bool Rename(const fs::path& to, const fs::path& from) {
    boost::system::error_code code;
    return Rename(to, from, code);
}

bool Rename(const fs::path& to, const fs::path& from, boost::system::error_code& code) {
    try {
        // The destination comes first in this function's parameters, while Boost expects the
        // source first, hence the swap. On success Boost clears `code`, so the result can be read
        // from it.
        fs::rename(Translate2UNC(from), Translate2UNC(to), code);
    } catch (const std::exception&) {
        code.assign(EINVAL, boost::system::generic_category());
    }
    return !code;
}

bool CopyFileUtil(const fs::path& destination, const fs::path& source, bool overwrite) {
    if (source.empty() || !FileExist(source)) return false;
    try {
        if (!destination.empty() && FileExist(destination)) {
            if (!overwrite) return false;
            // The copy below uses options that refuse an existing destination, so the old file has
            // to be removed first.
            if (!FileDelete(destination, nullptr)) return false;
        }
        fs::copy_file(Translate2UNC(source), Translate2UNC(destination), fs::copy_options::none);
        return true;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

void CreateSymlink(const fs::path& target, const fs::path& link) {
    // Both paths are made absolute. The system resolves a relative target from the link's own
    // folder and not from the current one, so the stored text must not depend on either.
    const fs::path preparedTarget = PrepareSymlinkArgument(target);
    const fs::path preparedLink = PrepareSymlinkArgument(link);
    // Checked before the link's place is cleared, so a wrong target does not cost the caller an
    // existing link.
    if (!FileExist(preparedTarget)) {
        ovra::detail::ThrowInternalErrorFormat(
            L"Ошибка создания симлинка: файловый объект %1% не существует",
            PathStr(preparedTarget));
    }
    try {
        ClearLinkPlace(preparedLink);
        if (fs::is_directory(fs::status(preparedTarget))) {
            fs::create_directory_symlink(preparedTarget, preparedLink);
        } else {
            fs::create_symlink(preparedTarget, preparedLink);
        }
    } catch (const fs::filesystem_error& e) {
        // Clearing the place and making the link share this handler, so either failure is reported
        // with both paths and the system's text.
        ovra::detail::ThrowInternalErrorFormat(
            L"Ошибка создания симлинка %1% на объект файловой системы %2%: %3%",
            PathStr(preparedLink), PathStr(preparedTarget), Decoded(e.what()));
    }
}

namespace unsafe {

// Makes no check of its own: for a missing file Boost throws its filesystem_error, not the message
// the outer function gives.
DateTime GetFileLastWriteTime(const fs::path& path) {
    return FromUnixSeconds(fs::last_write_time(path));
}

bool FileSize(const fs::path& path, unsigned long& size, boost::system::error_code* code) {
    boost::system::error_code local;
    size = fs::file_size(path, local);
    // On failure the size is the largest value, so it cannot be mistaken for that of an empty
    // file.
    if (local) size = std::numeric_limits<unsigned long>::max();
    if (code) *code = local;
    return !local;
}

unsigned long FileSize(const fs::path& path) {
    unsigned long size = 0;
    boost::system::error_code code;
    if (!FileSize(path, size, &code)) {
        // The message carries the path, the error number in brackets and the system's text, so a
        // missing file shows [2] on Linux.
        std::wstring message = Format(L"Ошибка при получении размера файла %1%: [%2%] %3%",
                                      PathStr(path), code.value(), Decoded(code.message()));
        ovra::detail::ThrowTracedError(-1, message);
    }
    return size;
}

}  // namespace unsafe
}  // namespace ovra::filesystem
