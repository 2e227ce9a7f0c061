// Copying one regular file by its bytes, so that the copy works between any two file
// systems: Boost.Filesystem 1.74 hands the copy to copy_file_range, which current kernels
// refuse between file systems of different kinds ("Invalid cross-device link"), and does
// not fall back. The installer copies itself and application trees from one file system
// (an AppImage mount, /opt) to another (a temporary folder) all the time.
//
//   boost::system::error_code error;
//   if (!CopyFileBytes(from, to, /*replace=*/true, error)) Log(error.message());
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <stop_token>

namespace ovra::zenkard {

// Copies the regular file `from` to `to`, which gets the source's permission bits. Without
// `replace` an existing `to` is an error (EEXIST) and stays untouched; with it the content of
// a regular file there is replaced. Neither file is reached through a link in its last
// element or waited on (a FIFO): `from` is opened as OpenRegularFile does, with the owners
// OwnersTrustedIn its folder, and anything but a regular file at `to` is an error too. False
// with `error` set on any failure; a partly written new file is removed.
bool CopyFileBytes(const boost::filesystem::path& from, const boost::filesystem::path& to,
                   bool replace, boost::system::error_code& error);

// As above, but `to` gets the permission bits `mode` (e.g. 0755), set through the
// descriptor the copy was written with: the umask plays no part, and no file that took the
// name meanwhile is changed.
bool CopyFileBytes(const boost::filesystem::path& from, const boost::filesystem::path& to,
                   bool replace, mode_t mode, boost::system::error_code& error);

// As above, from the regular file open as `from` (read from where it stands), which the
// caller opened and checked. A request on `stop` ends the copy between two blocks as a
// failure (ECANCELED): a file made for it is removed.
bool CopyOpenFileBytes(int from, const boost::filesystem::path& to, bool replace, mode_t mode,
                       boost::system::error_code& error, const std::stop_token& stop = {});

}  // namespace ovra::zenkard
