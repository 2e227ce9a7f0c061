// Whether what a run reads by name from its own folders (its options file, its program
// folder) is the run's own: another user's file, or one another user may write, could hold
// what they want the run (root's as well) to obey.
//
//   if (const std::wstring why = WhyNotRunsOwn(file); !why.empty()) Skip(file, why);
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace ovra::zenkard {

// Why what stands at `path` may hold what another user put there, as a clause; empty when
// nothing stands there, or when it belongs to root or to this run's user (a link too, and
// what it leads to) and no other user may write it (FolderWriters, ACL too; a folder: add an
// entry to it, the sticky bit notwithstanding). "it belongs to bob (uid 4242), and only root
// (uid 0) or alice (uid 4343) may own it", "others may write to it", "it cannot be examined:
// ...". Never throws but for memory.
std::wstring WhyNotRunsOwn(const boost::filesystem::path& path);

}  // namespace ovra::zenkard
