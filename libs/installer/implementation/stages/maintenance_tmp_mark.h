// The temporary folders that self-updates copy the application into, to run its maintenance
// program from there, are left behind when that program ends (it cannot remove the folder it
// runs from); so are the download folders of runs that were killed, and those of
// self-updates that start the downloaded installer. Each such folder gets a mark, a file
// only its owner may open, that its making run holds a lock on for as long as it lives, and
// that a program started from the folder takes again when it starts; a later run removes
// the folders of earlier runs whose mark nobody holds and from which no program runs any
// more. So do portable copies whose run was killed before it started the application (they
// keep their mark until then). Nothing else in the temporary folder is touched: folders
// without a mark (started portable copies, other programs'), other users' folders and
// links stay.
//
//   RemoveEndedMaintenanceCopies(fs::temp_directory_path());
//   MakeOwnFolder(dir, 0700, error);
//   if (!MarkMaintenanceTmpDir(dir)) Fail();
//   HoldMarkOfOwnCopy();  // at the start of every run
#pragma once

#include <boost/filesystem/path.hpp>

#include "installer/trust/run_mark.h"

namespace ovra::zenkard {

// The mark's file name inside a maintenance copy's temporary folder.
inline constexpr const char* kMaintenanceMarkName = kRunMarkName;

// Puts the mark (mode 0600) into the new folder `dir` and holds its lock until the process
// ends. False (after ERROR) when it cannot be made.
bool MarkMaintenanceTmpDir(const boost::filesystem::path& dir);

// Removes from `tmp` every folder named "xxxx-xxxx-xxxx-xxxx" (lowercase hexadecimal digits)
// that this user owns, that holds a mark of this user's that nobody holds a lock on, and
// that holds no program a process of this user runs nor its working folder
// (RemoveEndedRunFolders); returns how many went. Links and anything not owned by this user
// are left alone. Never throws.
int RemoveEndedMaintenanceCopies(const boost::filesystem::path& tmp);

// When this process runs a program that lies, at any depth, in a folder with a mark of this
// user's, holds that mark's lock until the process ends, so that the folder stays as long as
// the run goes on. True when a mark is held.
bool HoldMarkOfOwnCopy();

}  // namespace ovra::zenkard
