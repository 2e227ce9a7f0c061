// Existence and kind of file-system objects.
//
//   void Look(const boost::filesystem::path& p) {
//       if (ovra::filesystem::FileExist(p)) { /* a file or a folder is there */ }
//       bool exists = false;
//       boost::system::error_code code;
//       ovra::filesystem::FileExist(p, exists, &code);   // never throws; ENOENT for a missing p
//   }
//
// A path exists when its status, links followed, is neither a status error nor "not
// found"; a dangling link does not exist. The system errors ENOENT and ENOTDIR mean "not
// found"; any other failure of the status query throws boost's filesystem_error
// ("boost::filesystem::status") unless the function takes an error code. Except for the
// unsafe:: variant, the path is normalised (Translate2UNC) first.
#pragma once

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

// False for the empty path.
bool FileExist(const boost::filesystem::path& path);
// Never throws. `exists` is true when the path exists and the query reported no error; the
// code, when given, always receives the query's code (cleared on success).
void FileExist(const boost::filesystem::path& path, bool& exists, boost::system::error_code* code);

// Status of the object named (links followed), of the link itself (not followed).
bool IsDir(const boost::filesystem::path& path);
bool IsFile(const boost::filesystem::path& path);
bool IsSymlink(const boost::filesystem::path& path);
boost::filesystem::file_status StatFile(const boost::filesystem::path& path);
boost::filesystem::file_status StatSymlink(const boost::filesystem::path& path);

namespace unsafe {

// The caller's path unchanged; false for the empty path.
bool FileExist(const boost::filesystem::path& path);

}  // namespace unsafe

namespace detail {

// Whether a status means the object exists.
inline bool Exists(const boost::filesystem::file_status& status) {
    return status.type() != boost::filesystem::status_error &&
           status.type() != boost::filesystem::file_not_found;
}

}  // namespace detail
}  // namespace ovra::filesystem
