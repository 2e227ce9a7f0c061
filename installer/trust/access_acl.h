// Who besides its owner the access ACL of a file or folder lets write it: its owning group and
// each user and group it names, as the ACL's mask limits them. Read through libacl; a file
// system without ACLs gives what the mode says.
//
//   int error = 0;
//   const std::optional<AclWriters> writers = ReadAclWriters(path, status.st_mode, error);
//   if (!writers) Refuse(path, std::strerror(error));
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <vector>

namespace ovra::zenkard {

struct AclWriters {
    bool owningGroup = false;   // the file's own group may write
    std::vector<uid_t> users;   // users the ACL names that may write
    std::vector<gid_t> groups;  // groups the ACL names that may write
};

// The writers of the file or folder at `path` (a link is followed), whose mode is `mode`. A
// file system without ACLs (or a file without one) gives the group bits of `mode` and no
// named entry. Nothing, with `error` set to the system's error number, when the ACL cannot
// be read. Never throws but for memory.
std::optional<AclWriters> ReadAclWriters(const boost::filesystem::path& path, mode_t mode,
                                         int& error);

// The same for the file or folder open as `fd`.
std::optional<AclWriters> ReadAclWriters(int fd, mode_t mode, int& error);

}  // namespace ovra::zenkard
