// The temporary folders that self-updates copy the application into, to run its maintenance
// program from there, are left behind when that program ends (it cannot remove the folder it
// runs from). Each such folder gets a mark, a file its making run holds a lock on for as long
// as it lives; a later self-update removes the folders of earlier runs whose mark nobody
// holds and from which no program runs any more. Nothing else in the temporary folder is
// touched: folders without a mark (portable copies, other programs') stay.
//
//   RemoveEndedMaintenanceCopies(fs::temp_directory_path());
//   fs::create_directories(dir);
//   if (!MarkMaintenanceTmpDir(dir)) Fail();
#pragma once

#include <boost/filesystem/path.hpp>

namespace ovra::zenkard {

// The mark's file name inside a maintenance copy's temporary folder.
inline constexpr char kMaintenanceMarkName[] = ".maintenance-run.lock";

// Puts the mark (mode 0600) into the new folder `dir` and holds its lock until the process
// ends. False (after ERROR) when it cannot be made.
bool MarkMaintenanceTmpDir(const boost::filesystem::path& dir);

// Removes from `tmp` every folder named "xxxx-xxxx-xxxx-xxxx" (lowercase hexadecimal digits)
// that this user owns, that holds a mark nobody holds a lock on, and from which no process
// runs a program; returns how many went. Links and anything not owned by this user are left
// alone. Never throws.
int RemoveEndedMaintenanceCopies(const boost::filesystem::path& tmp);

}  // namespace ovra::zenkard
