// Who besides its owner and root may change a folder or a file: the one rule by which a run
// (root's as well) decides whether something it is about to start, or to make its temporary
// folders in, could be exchanged or rewritten by another user after it was checked.
//
//   struct stat status {};
//   if (::lstat(folder.c_str(), &status) == 0) {
//       const std::wstring why = WhyOthersMayWrite(status, ::geteuid());
//       if (!why.empty()) Refuse(folder, why);  // e.g. "others may write to it ..."
//   }
#pragma once

#include <sys/stat.h>

#include <string>

namespace ovra::zenkard {

// Empty when no user but root, this run's user and `owner` (the owner of the application
// folder, or of the run's temporary folders) can write to what `status` describes; else why
// another can, as a clause ("its group staff has the member alice and may write to it").
// Write for others refuses. Write for a group is trusted only on what the system's account
// sources (NSS: files, systemd, LDAP, ...) show: the group is root's (gid 0, whose write
// counts as root's own), or every member they name (listed members, and accounts whose own
// group it is, as far as they can be listed) is one of those three; a group none of whose
// members can be seen is trusted outside the range of users' own groups (/etc/login.defs,
// UsersGroupRange: a system group such as staff) and refused within it, where it is most
// likely the own group of an account that cannot be listed. The sticky bit makes either
// harmless for a folder: the others may then add entries but rename or replace none of the
// owner's. A group or account database that cannot be read refuses. Never throws but for
// memory.
std::wstring WhyOthersMayWrite(const struct stat& status, uid_t owner);

// Empty when what `status` describes belongs to root, to this run's user or to `owner`, and
// no other user may write to it (WhyOthersMayWrite); else why another user could rename or
// replace what it holds: "it belongs to another user", or WhyOthersMayWrite's clause. Never
// throws but for memory.
std::wstring WhyAnotherControls(const struct stat& status, uid_t owner);

}  // namespace ovra::zenkard
