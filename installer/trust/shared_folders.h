// Folders that every user may enter and read, whatever the umask of the run that made them:
// an application installed by root is run by other users, and so are its maintenance copy
// and that copy's libraries.
//
//   boost::system::error_code error;
//   if (!CreateSharedFolders(installDir, error)) Log(error.message());
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

namespace ovra::zenkard {

// Creates `dir` and every missing folder above it, each with mode 0755; folders that exist
// already keep their mode. True when `dir` is a folder afterwards; false with `error` set
// otherwise (folders made on the way stay).
bool CreateSharedFolders(const boost::filesystem::path& dir, boost::system::error_code& error);

// Gives the folder `dir` mode 0755 through its own descriptor (a link standing there is
// refused, ELOOP, and what it points at keeps its mode); false with `error` set when that
// fails.
bool ShareFolder(const boost::filesystem::path& dir, boost::system::error_code& error);

}  // namespace ovra::zenkard
