// The group ids the system gives users' own groups: from GID_MIN of /etc/login.defs up, with no
// end (GID_MAX bounds only the ids groupadd hands out: directories such as sssd map theirs far
// beyond it). A group below it is a system group (staff, adm); one in it is a user's.
//
//   const UsersGroupRange range = ReadUsersGroupRange("/etc/login.defs");
//   if (!range.Holds(gid)) TreatAsSystemGroup();
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>

namespace ovra::zenkard {

struct UsersGroupRange {
    gid_t min = 1000;

    bool Holds(gid_t gid) const { return gid >= min; }
};

// The range that the file `loginDefs` starts with its GID_MIN line ("GID_MIN 1000"); 1000
// when the file sets none, or no number, or cannot be read. Never throws but for memory.
UsersGroupRange ReadUsersGroupRange(const boost::filesystem::path& loginDefs);

}  // namespace ovra::zenkard
