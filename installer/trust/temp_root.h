// The folder a run makes its temporary folders in. A folder that another user can change
// (theirs, or one others may write without the sticky bit, or one below such a folder) would
// let that user exchange the run's fresh folder for one of their own with a single rename
// and have the run (root's as well) start their program; such a folder is never used.
//
//   const boost::filesystem::path tmp = TempRoot();   // TMPDIR, or /tmp after a WARNING
//   MakeOwnFolder(tmp / name, 0700, error);
#pragma once

#include <boost/filesystem/path.hpp>

namespace ovra::zenkard {

// The system's temporary folder (TMPDIR when set) with its links resolved, when it and every
// folder above it belong to root or to this run's user and none of them can be written by
// another user (WhyOthersMayWrite: a private group's write is the owner's, the sticky bit
// makes any write harmless); /tmp otherwise, after a WARNING naming the refused
// folder. A folder made there with mode 0700 stays this run's for as long as it lives: no
// other user can rename, replace or enter it. Never throws.
boost::filesystem::path TempRoot();

}  // namespace ovra::zenkard
