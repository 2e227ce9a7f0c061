// Whether a program may be started by its path: the rule by which a run (root's as well)
// decides that no other user could exchange the program between its check and its start.
//
//   if (MayStart(root / "maintenance", root)) Run(root / "maintenance");
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace ovra::zenkard {

// Whether `program`, a path below `folder`, may be started: a regular file (a link counts
// by its target) that, with the link itself and every folder above it up to `folder` (none
// of them a link), belongs to `folder`'s owner (the owner of where it leads, when `folder` is
// a link), to this run's user or to root; and that no other user could exchange before it is
// started by this path. `folder`'s owner is trusted for `folder` and what it holds alone:
// every folder above it (and, for a link, every folder on the way to where it leads, but
// inside where `folder` leads) belongs to root or to this run's user, and none of them can be
// written by another user (FolderWriters; ACLs too): whoever could rename a folder above the
// application folder could put their own in its place, and owning that one must never make
// them trusted. A run as root starts only what a folder of root's own holds. A link's owner
// counts only in a sticky folder: elsewhere it cannot replace the link. Both paths are taken
// as NormalPath writes them ("app/" is "app"); relative ones count from the working folder,
// which is read for them alone. Every refusal comes after an ERROR naming the program, the
// file or folder at fault and why, with the accounts concerned and the rule ("Not starting P:
// F: it belongs to bob (uid 4242), and only root (uid 0) or alice (uid 4343) may own it", "Not
// starting P: a root run starts only programs that only root may change: F belongs to deploy
// (uid 1001)"); `why`, when given, then gets what follows "Not starting P: ".
bool MayStart(const boost::filesystem::path& program, const boost::filesystem::path& folder,
              std::wstring* why = nullptr);

}  // namespace ovra::zenkard
