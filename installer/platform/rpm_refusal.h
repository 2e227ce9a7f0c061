// Why rpm did not install a package, in rpm's words, when the reason is the package's and not
// the disk's.
//
//   const std::string reason = RpmRefusal(install.Errors());
//   // "Failed dependencies: libfoo.so.1 is needed by app-1.0-1.noarch"
#pragma once

#include <string>

namespace ovra::zenkard {

// From the errors of a failed rpm run (RpmInstall::Errors: its "error:" and indented lines,
// separated by "; "): the first line without its "error: " mark, joined with the line after
// it when it only heads a list ("Failed dependencies:"). Empty when rpm printed nothing, and
// when what it printed says the disk could not take the package: no room or inodes, a
// read-only or full file system, a failed write or unpack, a disk quota, an I/O error, a
// refused permission.
std::string RpmRefusal(const std::string& errors);

}  // namespace ovra::zenkard
