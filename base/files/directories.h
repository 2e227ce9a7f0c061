// Folders: creating folders and empty files, deleting trees, counting and sizing their
// files, copying a tree, and the process's working folder.
//
//   void Move(const boost::filesystem::path& source, const boost::filesystem::path& destination) {
//       ovra::filesystem::CreateDir(destination);                      // with the missing parents
//       if (ovra::filesystem::CopyDirectory(destination, source, false))  // destination first
//           ovra::filesystem::DeleteDirectoryForce(source);
//   }
//
// Paths are normalised (Translate2UNC) first. The deleting, counting and sizing functions
// take a plain file as well as a folder, and an empty path as "nothing to do" (DirSize
// excepted). A failing status query other than "not found" throws boost's
// filesystem_error. Nothing here is atomic against other processes working on the same
// files.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <string>

#include "base/process/program_exit_step.h"

namespace boost::filesystem {

// The process's current working folder; throws filesystem_error
// ("boost::filesystem::current_path") when the system cannot tell.
path current_path_t();

}  // namespace boost::filesystem

namespace ovra::filesystem {

// The text of current_path_t().
std::wstring WorkingDir();
// Makes the caller's path (unchanged) the working folder of the whole process. Logs and
// throws ovra::Exception "Ошибка при смене рабочего каталога".
void ChangeWorkingDir(const boost::filesystem::path& folder);

// Creates the folder with its missing parents; true when something exists there afterwards
// (also an existing file) or the path is empty.
bool CreateDir(const boost::filesystem::path& folder);
// Creates the missing folders above a file; true for a bare file name. A creation failure
// throws boost's filesystem_error.
bool CreateDirByFileName(const boost::filesystem::path& file);
// Creates an empty file (and its folders) unless something exists there already, which is
// left untouched; whether the path exists afterwards.
bool CreateEmptyFile(const boost::filesystem::path& file);

// Removes the tree (or file); a missing path gives true and leaves the code alone. Links
// inside the tree are removed as links. Never throws for a removal failure.
bool DeleteDir(const boost::filesystem::path& folder, boost::system::error_code& code);
bool DeleteDir(const boost::filesystem::path& folder);
// The same; a removal failure logs and throws ovra::Exception "Ошибка файловой системы:
// <reason>".
bool DeleteDirOrThrow(const boost::filesystem::path& folder);
// Makes every regular file of the tree writable for its owner, then removes the tree.
// Files reached through links, and the path itself when it is a link, are left as they
// are (the link is removed). Failures of the walk throw as the walker does.
bool DeleteDirectoryForce(const boost::filesystem::path& folder);

// Regular files (also links to them) directly in the folder; 0 for a missing path or a
// non-folder. A folder that cannot be read throws boost's filesystem_error.
unsigned long DirFileCount(const boost::filesystem::path& folder);
// Total size of the regular files of the tree (links followed). Throws ovra::Exception
// (logged, with the action trace) "Попытка получить размер несуществующего каталога
// <path>" or "<path> не является директорией", and FileSize's errors.
unsigned long DirSize(const boost::filesystem::path& folder);
// Copies every regular file of the source tree to the same place below the destination,
// creating folders as needed; an existing file is replaced only with `overwrite`, else
// skipped. False at the first copy failure (files copied so far stay).
bool CopyDirectory(const boost::filesystem::path& destination,
                   const boost::filesystem::path& source, bool overwrite);

}  // namespace ovra::filesystem
