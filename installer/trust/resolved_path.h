// Paths written once as their callers mean them, made absolute, and resolved, without reading
// the working folder for a path that is absolute already: the file system library's absolute
// and canonical ask for the working folder first, and a run whose working folder was removed
// (a cleaned portable copy, a build folder) would then start nothing it names.
//
//   const boost::filesystem::path folder = NormalPath(given);   // "/opt/app/" -> "/opt/app"
//   boost::system::error_code error;
//   const boost::filesystem::path real = ResolvedPath(exe, error);
//   Run(AbsolutePath(exe));
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

namespace ovra::zenkard {

// `path` with its doubled and trailing separators and its "." parts dropped, without touching
// the file system: "/opt//app/./bin/" is "/opt/app/bin", "./app/" is "app", "/." is "/", "./"
// is "."; the empty path stays empty. ".." is left where it stands: a link before it decides
// where it leads, which only the file system knows (ResolvedPath). Never throws but for memory.
boost::filesystem::path NormalPath(const boost::filesystem::path& path);

// Whether `path` is `folder` or lies in it, element by element, both taken as NormalPath writes
// them: "/opt/app2" is not in "/opt/app", "/opt/app/./bin" is in "/opt/app/". Lexical alone:
// neither links nor ".." are resolved.
bool IsIn(const boost::filesystem::path& path, const boost::filesystem::path& folder);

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
