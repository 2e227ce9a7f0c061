// Paths relative to a base folder or file, and back.
//
//   // L"../../x.txt":
//   ovra::filesystem::BuildRelativePath("/data/x.txt", "/data/logs/2024", false);
//   // "/data/b/c.txt":
//   ovra::filesystem::RestoreFullPath("../b/c.txt", "/data/a/file.log");
//
// Relative inputs are taken against the current working folder. The base is looked at on
// disk to tell a file (whose folder is then used) from a folder; reading its kind throws
// boost's filesystem_error for failures other than "not found". ".." and "." are resolved
// only by RestoreFullPath.
#pragma once

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

// The path as seen from the base: "../" for each folder of the base left after the common
// beginning (compared ignoring case), then the rest of the path ("/" kept at its end). A
// base that is a file, or is missing and has an extension, stands for its folder. With
// dotSlash, "./" is put in front when at most one folder of the base is left. Logs and
// throws ovra::Exception "Невозможно построить путь для файла "<path>" относительно файла
// "<base>". ..." when the two have no first element in common (also for an empty one).
std::wstring BuildRelativePath(const boost::filesystem::path& path,
                               const boost::filesystem::path& base, bool dotSlash);

// The relative path placed under the base (under its folder when `baseKind` is
// regular_file) and normalised; a leading separator of the relative path does not make it
// absolute. Nothing is looked up on disk.
boost::filesystem::path RestoreFullPath(const boost::filesystem::path& relative,
                                        const boost::filesystem::path& base,
                                        const boost::filesystem::file_type& baseKind);
// The same, with the base's kind read on disk (a missing base counts as a folder).
boost::filesystem::path RestoreFullPath(const boost::filesystem::path& relative,
                                        const boost::filesystem::path& base);

namespace detail {

// The path made absolute against the base (when it has no root directory), with "."
// dropped and ".." removing the element before it. Clears the code when given.
boost::filesystem::path NormalizePath(const boost::filesystem::path& path,
                                      const boost::filesystem::path& base,
                                      boost::system::error_code* code);

}  // namespace detail
}  // namespace ovra::filesystem
