// Whether a program may be started by its path: the rule by which a run (root's as well)
// decides that no other user could exchange the program between its check and its start.
//
//   if (MayStart(root / "maintenance", root)) Run(root / "maintenance");
#pragma once

#include <boost/filesystem/path.hpp>

namespace ovra::zenkard {

// Whether `program`, a path below `folder`, may be started: a regular file (a link counts
// by its target) that, with the link itself and every folder above it up to `folder` (none
// of them a link), belongs to `folder`'s owner, to this run's user or to root; and that no
// other user could exchange before it is started by this path. Every folder from the
// system's root down to it (and, for a link, down to where it leads) belongs to one of
// those three, and neither it nor any of those folders can be written by a user but those
// three (FolderWriters with `folder`'s owner; ACLs too): whoever could rename a folder above the
// application folder could put their own in its place. A link's owner counts only in a sticky
// folder: elsewhere it cannot replace the link. Relative paths count from the working folder. Every
// refusal comes after an ERROR naming the program, the file or folder at fault and why
// ("Not starting P: F: it belongs to another user").
bool MayStart(const boost::filesystem::path& program, const boost::filesystem::path& folder);

}  // namespace ovra::zenkard
