// Times, sizes, attributes, deleting, renaming, copying and symbolic links of single files.
//
//   void Keep(const boost::filesystem::path& p, const boost::filesystem::path& copy) {
//       ovra::DateTime t = ovra::filesystem::GetFileLastWriteTime(p);   // throws for a missing p
//       unsigned long size = 0;
//       boost::system::error_code code;
//       if (!ovra::filesystem::FileSize(p, size, &code)) return;        // never throws
//       ovra::filesystem::CopyFileUtil(copy, p, true);                  // destination first
//   }
//
// Each operation reports failure in one fixed style, stated per function: a bool with an
// optional error code (never throws), a plain bool, or an exception (ovra::Exception with
// code -1, written to the error log before it is thrown, or boost's filesystem_error passed
// through). Paths are normalised (Translate2UNC) first unless said otherwise. File times
// are local: the system's seconds since 1970 plus the process UTC offset.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "base/datetime/date_time.h"

namespace ovra::filesystem {

// File attribute bits.
enum FileAttributes : unsigned int {
    ReadOnlyAttribute = 1,
    HiddenAttribute = 2,
    NormalAttribute = 128,
};

// The modification time. Throws ovra::Exception "Попытка получить дату изменения
// несуществующего файла <path>" for an empty or missing path.
DateTime GetFileLastWriteTime(const boost::filesystem::path& path);
// Sets the modification time (whole seconds), keeping the access time. Throws
// ovra::Exception "Попытка задать дату изменения несуществующему файлу <path>" for an empty
// or missing path; a system failure passes boost's filesystem_error through.
void SetFileLastWriteTime(const boost::filesystem::path& path, const DateTime& time);
// The status-change time of the file in local time; 2001-01-01 01:01:01 with `ok` false
// when the path is empty, missing or cannot be examined.
DateTime CreationDateTime(const boost::filesystem::path& path, bool& ok);

// Never throws. An empty path gives false and ENOENT (generic category).
bool FileSize(const boost::filesystem::path& path, unsigned long& size,
              boost::system::error_code* code);
// Throws ovra::Exception (with the action trace) for an empty or missing path ("Попытка
// получить размер несуществующего файла <path>"), a folder ("Попытка получить размер
// директории <path>") or an unreadable size.
unsigned long FileSize(const boost::filesystem::path& path);
// Bytes available to an unprivileged user on the path's file system (the caller's path
// unchanged), else on "/", else 2^63-1.
unsigned long AvailableDiskSpace(const boost::filesystem::path& path);

// Attribute bits of the caller's path unchanged: read-only when the caller's class may not
// write, normal for a regular file, hidden for a name beginning with '.'.
unsigned int ReadFileAttr(const boost::filesystem::path& path);
// Permission bits 0555 with the read-only bit, else 0777, on the caller's path unchanged;
// whether that succeeded.
bool SetFileAttr(const boost::filesystem::path& path, unsigned int attributes);

// Removes a file (or an empty folder); a missing path or one that cannot be examined gives
// true and leaves the code alone. Never throws.
bool FileDelete(const boost::filesystem::path& path, boost::system::error_code* code);
// Makes the file writable for its owner, then FileDelete. A symbolic link is removed, and
// what it points to keeps its permissions.
bool FileDeleteForce(const boost::filesystem::path& path);
// Moves `from` to `to`, replacing an existing file; whether that succeeded.
bool Rename(const boost::filesystem::path& to, const boost::filesystem::path& from);
bool Rename(const boost::filesystem::path& to, const boost::filesystem::path& from,
            boost::system::error_code& code);
// Copies the source file to the destination, replacing it only with `overwrite`; the
// destination's folder must exist. Whether the copy was made; never throws for a copy
// failure (a failing status query of the source does).
bool CopyFileUtil(const boost::filesystem::path& destination, const boost::filesystem::path& source,
                  bool overwrite);
// Makes `link` a symbolic link to the existing `target` (a folder link for a folder),
// replacing an earlier file or link at `link`. Throws ovra::Exception "Ошибка создания
// симлинка: файловый объект <target> не существует" or "Ошибка создания симлинка <link> на
// объект файловой системы <target>: <reason>".
void CreateSymlink(const boost::filesystem::path& target, const boost::filesystem::path& link);

namespace unsafe {

// The caller's path unchanged; a failure of the status query throws boost's
// filesystem_error ("boost::filesystem::last_write_time").
DateTime GetFileLastWriteTime(const boost::filesystem::path& path);
// The caller's path unchanged; never throws. `size` is 2^64-1 on failure; a path that is
// not a regular file fails with EPERM.
bool FileSize(const boost::filesystem::path& path, unsigned long& size,
              boost::system::error_code* code);
// Throws ovra::Exception "Ошибка при получении размера файла <path>: [<value>] <reason>".
unsigned long FileSize(const boost::filesystem::path& path);

}  // namespace unsafe
}  // namespace ovra::filesystem
