// Paths made absolute, and resolved, without reading the working folder for a path that is
// absolute already: the file system library's absolute and canonical ask for the working
// folder first, and a run whose working folder was removed (a cleaned portable copy, a build
// folder) would then start nothing it names.
//
//   boost::system::error_code error;
//   const boost::filesystem::path real = ResolvedPath(exe, error);
//   Run(AbsolutePath(exe));
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

namespace ovra::zenkard {

// `path` (a relative one counts from the working folder) with every link, "." and ".."
// resolved, as realpath gives it; empty, with `error` set, when some part is missing or
// cannot be read. Never throws but for memory.
boost::filesystem::path ResolvedPath(const boost::filesystem::path& path,
                                     boost::system::error_code& error);

// `path` itself when absolute; else joined to the working folder, links and ".." left as
// they are. Throws boost::filesystem::filesystem_error when a relative path meets a working
// folder that cannot be read.
boost::filesystem::path AbsolutePath(const boost::filesystem::path& path);

}  // namespace ovra::zenkard
