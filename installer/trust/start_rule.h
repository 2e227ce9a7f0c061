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
// other user could exchange before it is started by this path. `folder`'s owner is trusted
// for `folder` and what it holds alone: every folder above it (and, for a link, every folder
// on the way to where it leads, but inside where `folder` leads) belongs to root or to this
// run's user, and none of them can be written by another user (FolderWriters; ACLs too):
// whoever could rename a folder above the application folder could put their own in its
// place, and owning that one must never make them trusted. A run as root starts only what
// a folder of root's own holds. A link's owner counts only in a sticky folder: elsewhere it
// cannot replace the link. Relative paths count from the working folder, which is read for
// them alone. Every refusal comes after an ERROR naming the program, the file or folder at
// fault and why ("Not starting P: F: it belongs to another user").
bool MayStart(const boost::filesystem::path& program, const boost::filesystem::path& folder);

}  // namespace ovra::zenkard
