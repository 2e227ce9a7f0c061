// Who besides its owner and root may change a folder or a file: the one rule by which a run
// (root's as well) decides whether something it is about to start, or to make its temporary
// folders in, could be exchanged or rewritten by another user after it was checked.
//
//   FolderWriters writers(::geteuid());
//   struct stat status {};
//   if (::lstat(folder.c_str(), &status) == 0) {
//       const std::wstring why = writers.WhyOthersMayWrite(folder, status);
//       if (!why.empty()) Refuse(folder, why);  // e.g. "others may write to it ..."
//   }
#pragma once

#include <sys/stat.h>

#include <boost/filesystem/path.hpp>
#include <map>
#include <string>
#include <vector>

namespace ovra::zenkard {

// The users a run trusts are root, this run's user and `owner` (the owner of the application
// folder, or of the run's temporary folders). Write is read from the mode and from the access
// ACL (each user and group it names, as its mask limits them): write for others refuses;
// a user may write only when trusted; a group only on positive evidence that only trusted
// users act as it: root's group (gid 0, whose write counts as root's own); a system group
// (below the range of users' own groups, UsersGroupRange) none of whose listed members, nor
// accounts that have it as their own, is another user; the own group of a trusted account
// (its group by its user id, bearing its name, no other member listed, no other group of
// that number). Any other group is taken as another user's: where the account sources do
// not list every account (sssd, winbind, LDAP), who holds a group cannot be told. The sticky
// bit makes any write harmless for a folder: the others may then add entries but rename or
// replace none of the owner's. A group or account database, or an ACL, that cannot be read
// refuses. Each group is judged once per process for the same trusted users (listing every
// account of a directory takes seconds); a forked child judges afresh. One object is not for
// several threads at once; several objects may be.
class FolderWriters {
public:
    explicit FolderWriters(uid_t owner) : owner_(owner) {}

    // Empty when no user but the trusted ones can write to what `status` describes, the file
    // or folder at `path` (a link is followed for its ACL); else why another can, as a clause
    // naming the accounts and the group ("its group staff (gid 50; members alice, bob) has the
    // member alice and may write to it", "an ACL lets bob (uid 4242) write to it", "an ACL lets
    // uid 4242 write to it" for an account the user database has no name for). Never throws
    // but for memory.
    std::wstring WhyOthersMayWrite(const boost::filesystem::path& path, const struct stat& status);
    // The same for the file or folder open as `fd`.
    std::wstring WhyOthersMayWrite(int fd, const struct stat& status);

    // As WhyOthersMayWrite, but the sticky bit of a folder does not count: empty only when no
    // user but the trusted ones may add an entry to it. For a folder whose entries are read
    // by name, as a home's ".rpmmacros": in /tmp anyone may put one there first.
    std::wstring WhyOthersMayAddTo(const boost::filesystem::path& path, const struct stat& status);

    // Empty when what `status` describes (at `path`) belongs to a trusted user and no other
    // user may write to it; else why another user could rename or replace what it holds:
    // WhyNotTrustedOwner's clause, or WhyOthersMayWrite's. Never throws but for memory.
    std::wstring WhyAnotherControls(const boost::filesystem::path& path, const struct stat& status);

    // Empty when `uid` is a trusted user; else the clause that names the account and those
    // trusted: "it belongs to bob (uid 4242), and only root (uid 0) or alice (uid 4343) may own
    // it". Never throws but for memory.
    std::wstring WhyNotTrustedOwner(uid_t uid) const;

private:
    // A group's answer: its name (its number when it has none), and, when users but the
    // trusted ones may act as it, why, as what follows its name ("has the member bob").
    struct GroupVerdict {
        std::wstring name;
        std::wstring why;
    };

    template <typename Source>
    std::wstring WhyOthers(const Source& source, const struct stat& status, bool stickyCounts);
    const GroupVerdict& Group(gid_t gid);
    GroupVerdict JudgedOnce(gid_t gid) const;
    GroupVerdict JudgeGroup(gid_t gid) const;
    bool IsTrustedUser(uid_t uid) const;
    // The trusted accounts, root first: "root (uid 0), alice (uid 4343) or deploy (uid 1001)".
    std::wstring TrustedText() const;
    bool IsTrustedName(const std::string& name) const;
    bool IsOwnGroupOfTrusted(gid_t gid, const std::string& name,
                             const std::vector<std::string>& members) const;

    uid_t owner_;
    std::map<gid_t, GroupVerdict> groups_;
};

}  // namespace ovra::zenkard
