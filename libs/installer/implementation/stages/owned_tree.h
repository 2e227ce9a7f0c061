// Walking an application folder, or a copy of one, by what its owner put there: where the
// owner gave a folder inside it to another user, nothing in that folder is taken for the
// application's (a program named like the application's or the installer's copy), and no
// FIFO, socket or device is opened. Whether a program found may be started is the start
// rule's (installer/trust/start_rule.h).
//
//   std::vector<OwnedEntry> entries;
//   if (!ListOwnedTree(root, entries)) return std::nullopt;
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ovra::zenkard {

struct OwnedEntry {
    enum class Kind { Folder, File, Link };
    boost::filesystem::path path;
    Kind kind;
};

// An entry the listing left out, and why ("it belongs to bob (uid 4242), not to the folder's
// owner alice (uid 4343) or root").
struct LeftOutEntry {
    boost::filesystem::path path;
    std::wstring why;
};

// Whether an error number, or error, of an examination, opening or listing says that what it
// concerned is gone: ENOENT, or ESTALE, which a network file system gives for what was
// removed on its server.
bool IsVanished(int error);
bool IsVanished(const boost::system::error_code& error);

// The owner of `path` itself (a link is not followed); empty when it cannot be examined.
std::optional<uid_t> OwnerOf(const boost::filesystem::path& path);

// Every folder, regular file and link under `root` that root's owner owns (or root, whom no
// folder keeps out anyway), folders before their contents, in the order the file system lists
// them; links are not followed but `root` itself (a link given as the folder stands for where
// it leads, and that folder's owner counts). Folders of other users are neither taken nor entered;
// their other entries, FIFOs, sockets and devices are left out, each after a WARNING. An entry
// removed after the listing named it (a file the application or another user keeps only
// for a moment, a folder gone before it is entered or while it is listed) is left out
// after a DEBUG line (IsVanished). The owner; empty (after ERROR "Unable to list %1%: %2%")
// when `root` cannot be examined or listed, or a folder inside it that is still there cannot
// be (a path too long for the system, no permission): never an exception. `leftOut`, when
// given, gets each entry left out after a WARNING.
std::optional<uid_t> ListOwnedTree(const boost::filesystem::path& root,
                                   std::vector<OwnedEntry>& entries,
                                   std::vector<LeftOutEntry>* leftOut = nullptr);

}  // namespace ovra::zenkard
