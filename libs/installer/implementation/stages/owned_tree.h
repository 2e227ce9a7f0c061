// Walking an application folder, or a copy of one, by what its owner put there: where the
// owner gave a folder inside it to another user, nothing in that folder is taken for the
// application's (a program named like the application's or the installer's copy), and no
// FIFO, socket or device is opened.
//
//   std::vector<OwnedEntry> entries;
//   if (!ListOwnedTree(root, entries)) return std::nullopt;
//   if (MayStart(root / "maintenance", root)) Run(root / "maintenance");
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <vector>

namespace ovra::zenkard {

struct OwnedEntry {
    enum class Kind { Folder, File, Link };
    boost::filesystem::path path;
    Kind kind;
};

// The owner of `path` itself (a link is not followed); empty when it cannot be examined.
std::optional<uid_t> OwnerOf(const boost::filesystem::path& path);

// Every folder, regular file and link under `root` that root's owner owns (or root, whom no
// folder keeps out anyway), folders before their contents, in the order the file system lists
// them; links are not followed. Folders of other users are neither taken nor entered; their
// other entries, FIFOs, sockets and devices are left out, each after a WARNING. The owner;
// empty (after ERROR "Unable to list %1%: %2%") when `root` cannot be examined or the listing
// meets an error (a path too long for the system, an entry gone meanwhile): never an
// exception.
std::optional<uid_t> ListOwnedTree(const boost::filesystem::path& root,
                                   std::vector<OwnedEntry>& entries);

// Whether `program`, a path below `folder`, may be started: a regular file (a link counts
// by its target) that, with the link itself and every folder above it up to `folder` (none
// of them a link), belongs to `folder`'s owner, to this run's user or to root.
bool MayStart(const boost::filesystem::path& program, const boost::filesystem::path& folder);

}  // namespace ovra::zenkard
