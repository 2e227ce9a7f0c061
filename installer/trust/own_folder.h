// Folders a run makes for itself: created exclusively, then given their mode through the
// folder's own descriptor, so that neither the run's umask (000 would let every user write
// into them) nor a link put in its place meanwhile decides who may change what lies inside.
//
//   boost::system::error_code error;
//   ovra::filesystem::UniqueFd dir = MakeOwnFolder(tmp / name, 0700, error);
//   if (!dir) Log(error.message());
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "base/files/no_follow_open.h"

namespace ovra::zenkard {

// Creates the folder `dir` (its parent must exist; an existing file, folder or link of
// that name is an error, EEXIST) and sets its permission bits to `mode` (e.g. 0700,
// 0755). Returns the new folder's descriptor; an empty one with `error` set when it could
// not be made, or when what stands at `dir` right after is not a folder of this user (a
// link, another's folder): then nothing there is changed. A folder made but not given its
// mode stays, with no more than the owner's permissions.
ovra::filesystem::UniqueFd MakeOwnFolder(const boost::filesystem::path& dir, mode_t mode,
                                         boost::system::error_code& error);

}  // namespace ovra::zenkard
