// The folder a run makes its temporary folders in. A folder that another user can change
// (theirs, or one others may write without the sticky bit, or one below such a folder) would
// let that user exchange the run's fresh folder for one of their own with a single rename
// and have the run (root's as well) start their program; such a folder is never used.
//
//   const boost::filesystem::path tmp = TempRoot();   // TMPDIR, or another after a WARNING
//   if (tmp.empty()) Fail();
//   MakeOwnFolder(tmp / name, 0700, error);
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>

namespace ovra::zenkard {

// The system's temporary folder (TMPDIR when set) with its links resolved, when it and every
// folder above it belong to root or to this run's user, none of them can be written by
// another user (FolderWriters, ACLs too: the sticky bit makes any write harmless) and this run
// may write in it (a folder of root's 0755 handed to a user's run may not be); else /tmp when
// that holds; else the run's own folder ".KvetAdmin/tmp" (made 0700 when missing) below its
// user's home (HOME, then the account's) when that and every folder above it hold. A WARNING
// names each refused folder and the one used instead. A folder made there with mode 0700
// stays this run's for as long as it lives: no other user can rename, replace or enter it.
// The empty path, after an ERROR, when no folder holds. Never throws but for memory.
boost::filesystem::path TempRoot();

// The temporary folder of one run: decided by TempRoot the first time a stage asks, then the
// same folder, with no second decision nor WARNING, every time after; the installer programs
// the run starts get it as their TMPDIR. The empty path when none can be used. For the
// run's logic thread alone.
class RunTempFolder {
public:
    const boost::filesystem::path& Get();

private:
    std::optional<boost::filesystem::path> decided_;
};

}  // namespace ovra::zenkard
