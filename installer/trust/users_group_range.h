// The group ids the system gives users' own groups: GID_MIN to GID_MAX of /etc/login.defs. A
// group in that range none of whose members can be seen is most likely the own group of an
// account the system's account sources cannot list (LDAP, sssd, FreeIPA without enumeration).
//
//   const UsersGroupRange range = ReadUsersGroupRange("/etc/login.defs");
//   if (range.Holds(gid)) TreatAsAnothersOwnGroup();
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <limits>

namespace ovra::zenkard {

struct UsersGroupRange {
    gid_t min = 1000;
    gid_t max = std::numeric_limits<gid_t>::max();

    bool Holds(gid_t gid) const { return gid >= min && gid <= max; }
};

// The range the file `loginDefs` sets with its GID_MIN and GID_MAX lines ("GID_MIN 1000"); a
// bound the file does not set, or that is no number, keeps its default (1000 and up), as
// does a file that cannot be read. Never throws but for memory.
UsersGroupRange ReadUsersGroupRange(const boost::filesystem::path& loginDefs);

}  // namespace ovra::zenkard
