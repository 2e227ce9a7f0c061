#include "installer/trust/folder_writers.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/trust/access_acl.h"
#include "installer/trust/account_entry.h"
#include "installer/trust/users_group_range.h"

namespace ovra::zenkard {

namespace {

// Where the range of users' own groups is set.
const char kLoginDefs[] = "/etc/login.defs";
// Room for one entry of the user or group database; the lookups ask for more when needed.
constexpr std::size_t kEntryRoom = 16384;
// No real entry needs more; a lookup that still asks for more fails.
constexpr std::size_t kMostEntryRoom = 1 << 24;

// Names in the databases are UTF-8 text.
std::wstring Text(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

std::vector<std::string> Members(const struct group& entry) {
    std::vector<std::string> members;
    for (char** member = entry.gr_mem; *member != nullptr; ++member) members.emplace_back(*member);
    return members;
}

// A group of the group database: its name and the members it lists.
struct ListedGroup {
    std::string name;
    std::vector<std::string> members;
};

// The members a refusal names of a group; the rest are counted. A line of the log stays
// readable for a group that lists every user of a large site.
constexpr std::size_t kMembersNamed = 8;

// The group as a refusal names it: its name, number and listed members, "crew (gid 4344;
// members alice, bob)", for the administrator who has to change it.
std::wstring GroupText(gid_t gid, const ListedGroup& group) {
    std::wstring text = Text(group.name) + L" (gid " + std::to_wstring(gid) + L"; ";
    if (group.members.empty()) return text + L"no members listed)";
    text += L"members ";
    const std::size_t named = std::min(group.members.size(), kMembersNamed);
    for (std::size_t i = 0; i < named; ++i) {
        text += (i == 0 ? L"" : L", ") + Text(group.members[i]);
    }
    if (named < group.members.size()) {
        text += L" and " + std::to_wstring(group.members.size() - named) + L" more";
    }
    return text + L")";
}

// The group `gid` as a lookup by its number finds it; nothing when none is found or the
// database cannot be read.
std::optional<ListedGroup> LookUpGroup(gid_t gid) {
    std::vector<char> room(kEntryRoom);
    struct group entry {};
    struct group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, room.data(), room.size(), &found)) == ERANGE &&
           room.size() < kMostEntryRoom) {
        room.resize(room.size() * 2);
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return ListedGroup{found->gr_name, Members(*found)};
}

// Each entry a listing of the account sources gives (`next`, getpwent_r or getgrent_r,
// between `start` and `end`) handed to `visit`; false when the listing failed. A listing's
// position is the process's own: one listing of each database (one Entry type) at a time.
template <typename Entry, typename Next, typename Visit>
bool ListAll(void (*start)(), Next next, void (*end)(), Visit visit) {
    static std::mutex listing;
    const std::lock_guard<std::mutex> lock(listing);
    start();
    std::vector<char> room(kEntryRoom);
    Entry entry{};
    Entry* found = nullptr;
    int error = 0;
    while ((error = next(&entry, room.data(), room.size(), &found)) != ENOENT) {
        // An entry that does not fit is given again with more room.
        if (error == ERANGE && room.size() < kMostEntryRoom) {
            room.resize(room.size() * 2);
            continue;
        }
        if (error != 0) break;
        visit(*found);
    }
    end();
    return error == ENOENT;
}

// What the account sources list of the group number `gid`, as far as they list anything:
// the other groups of that number than `name`, and the accounts whose own group it is.
struct NumberListing {
    std::vector<ListedGroup> otherGroups;
    std::vector<std::pair<uid_t, std::string>> ownGroupOf;
};

std::optional<NumberListing> ListNumber(gid_t gid, const std::string& name) {
    NumberListing listed;
    const bool groups = ListAll<struct group>(
        ::setgrent,
        [](struct group* entry, char* room, std::size_t size, struct group** found) {
            return ::getgrent_r(entry, room, size, found);
        },
        ::endgrent,
        [&](const struct group& entry) {
            if (entry.gr_gid == gid && entry.gr_name != name) {
                listed.otherGroups.push_back(ListedGroup{entry.gr_name, Members(entry)});
            }
        });
    const bool accounts = ListAll<struct passwd>(
        ::setpwent,
        [](struct passwd* entry, char* room, std::size_t size, struct passwd** found) {
            return ::getpwent_r(entry, room, size, found);
        },
        ::endpwent,
        [&](const struct passwd& entry) {
            if (entry.pw_gid == gid) listed.ownGroupOf.emplace_back(entry.pw_uid, entry.pw_name);
        });
    if (!groups || !accounts) return std::nullopt;
    return listed;
}

}  // namespace

bool FolderWriters::IsTrustedUser(uid_t uid) const {
    return uid == 0 || uid == ::geteuid() || uid == owner_;
}

bool FolderWriters::IsTrustedName(const std::string& name) const {
    for (const uid_t uid : {uid_t{0}, ::geteuid(), owner_}) {
        const std::optional<AccountEntry> account = LookUpAccount(uid);
        if (account && account->name == name) return true;
    }
    return false;
}

bool FolderWriters::IsOwnGroupOfTrusted(gid_t gid, const std::string& name,
                                        const std::vector<std::string>& members) const {
    // Looked up by the account's id: seen also where the account sources list no account.
    for (const uid_t uid : {uid_t{0}, ::geteuid(), owner_}) {
        const std::optional<AccountEntry> account = LookUpAccount(uid);
        if (account && account->group == gid && account->name == name &&
            std::all_of(members.begin(), members.end(),
                        [&](const std::string& member) { return member == name; })) {
            return true;
        }
    }
    return false;
}

FolderWriters::GroupVerdict FolderWriters::JudgeGroup(gid_t gid) const {
    // Root's group: root trusts its members with its own files anyway (sudo does so for its
    // own), and the accounts that have it as their own group (sync, shutdown, halt and
    // operator on Fedora and RHEL) are system accounts that cannot log in.
    if (gid == 0) return {L"root (gid 0)", {}};
    // Who is in a group the database does not know cannot be told.
    const std::optional<ListedGroup> group = LookUpGroup(gid);
    if (!group) return {L"gid " + std::to_wstring(gid), L"cannot be looked up"};
    GroupVerdict verdict{GroupText(gid, *group), {}};
    for (const std::string& member : group->members) {
        if (!IsTrustedName(member)) {
            verdict.why = L"has the member " + Text(member);
            return verdict;
        }
    }
    const std::optional<NumberListing> listed = ListNumber(gid, group->name);
    if (!listed) {
        verdict.why = L"has members whose accounts cannot be read";
        return verdict;
    }
    // Whoever a group of the same number lists acts as this group too (groupadd -o).
    for (const ListedGroup& other : listed->otherGroups) {
        for (const std::string& member : other.members) {
            if (!IsTrustedName(member)) {
                verdict.why = L"shares its number with the group " + Text(other.name) +
                              L", which has the member " + Text(member);
                return verdict;
            }
        }
    }
    for (const auto& [uid, name] : listed->ownGroupOf) {
        if (!IsTrustedUser(uid)) {
            verdict.why =
                L"is the own group of " + Text(name) + L" (uid " + std::to_wstring(uid) + L")";
            return verdict;
        }
    }
    // A system group (staff, adm): no user is given it as the own group.
    if (!ReadUsersGroupRange(kLoginDefs).Holds(gid)) return verdict;
    // A user's group is trusted only as the own group of a trusted account; whose own group
    // it may be besides, or who holds it besides its listed members, the account sources of
    // a directory (sssd, winbind without enumeration) do not tell.
    if (!listed->otherGroups.empty()) {
        verdict.why = L"shares its number with the group " + Text(listed->otherGroups[0].name);
        return verdict;
    }
    if (!IsOwnGroupOfTrusted(gid, group->name, group->members)) {
        verdict.why = L"is in the range of users' own groups but no trusted account's own group";
    }
    return verdict;
}

FolderWriters::GroupVerdict FolderWriters::JudgedOnce(gid_t gid) const {
    // A forked child may meet account databases of its own (a mount namespace): it judges
    // afresh. The judgement itself reads the databases without the lock.
    static std::mutex lock;
    static pid_t judgedBy = 0;
    static std::map<std::tuple<gid_t, uid_t, uid_t>, GroupVerdict> judged;
    const std::tuple<gid_t, uid_t, uid_t> key{gid, ::geteuid(), owner_};
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (judgedBy != ::getpid()) {
            judged.clear();
            judgedBy = ::getpid();
        }
        const auto known = judged.find(key);
        if (known != judged.end()) return known->second;
    }
    GroupVerdict verdict = JudgeGroup(gid);
    const std::lock_guard<std::mutex> guard(lock);
    if (judgedBy == ::getpid()) judged.emplace(key, verdict);
    return verdict;
}

const FolderWriters::GroupVerdict& FolderWriters::Group(gid_t gid) {
    const auto known = groups_.find(gid);
    if (known != groups_.end()) return known->second;
    return groups_.emplace(gid, JudgedOnce(gid)).first->second;
}

template <typename Source>
std::wstring FolderWriters::WhyOthers(const Source& source, const struct stat& status,
                                      bool stickyCounts) {
    // The sticky bit keeps others from renaming or replacing a folder's entries; a file's
    // bytes it does not protect, nor a name nobody took yet.
    const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    if (sticky && stickyCounts) return {};
    const std::wstring unlessSticky =
        S_ISDIR(status.st_mode) && !sticky ? L" without the sticky bit" : L"";
    if ((status.st_mode & S_IWOTH) != 0) return L"others may write to it" + unlessSticky;
    // The mode's group bits are the ACL's mask where it has one: without write there,
    // neither the owning group nor any user or group the ACL names may write.
    if ((status.st_mode & S_IWGRP) == 0) return {};
    int error = 0;
    const std::optional<AclWriters> writers = ReadAclWriters(source, status.st_mode, error);
    if (!writers) {
        return L"its ACL cannot be read: " + Text(std::system_category().message(error));
    }
    for (const uid_t user : writers->users) {
        if (!IsTrustedUser(user)) {
            return L"an ACL lets " + AccountText(user) + L" write to it" + unlessSticky;
        }
    }
    if (writers->owningGroup) {
        const GroupVerdict& group = Group(status.st_gid);
        if (!group.why.empty()) {
            return L"its group " + group.name + L" " + group.why + L" and may write to it" +
                   unlessSticky;
        }
    }
    for (const gid_t named : writers->groups) {
        const GroupVerdict& group = Group(named);
        if (!group.why.empty()) {
            return L"an ACL lets group " + group.name + L", which " + group.why + L", write to it" +
                   unlessSticky;
        }
    }
    return {};
}

std::wstring FolderWriters::WhyOthersMayWrite(const boost::filesystem::path& path,
                                              const struct stat& status) {
    return WhyOthers(path, status, true);
}

std::wstring FolderWriters::WhyOthersMayWrite(int fd, const struct stat& status) {
    return WhyOthers(fd, status, true);
}

std::wstring FolderWriters::WhyOthersMayAddTo(const boost::filesystem::path& path,
                                              const struct stat& status) {
    return WhyOthers(path, status, false);
}

std::wstring FolderWriters::TrustedText() const {
    std::vector<uid_t> trusted{0};
    for (const uid_t uid : {::geteuid(), owner_}) {
        if (std::find(trusted.begin(), trusted.end(), uid) == trusted.end()) trusted.push_back(uid);
    }
    std::wstring text;
    for (std::size_t i = 0; i < trusted.size(); ++i) {
        if (i > 0) text += i + 1 == trusted.size() ? L" or " : L", ";
        text += AccountText(trusted[i]);
    }
    return text;
}

std::wstring FolderWriters::WhyNotTrustedOwner(uid_t uid) const {
    if (IsTrustedUser(uid)) return {};
    return L"it belongs to " + AccountText(uid) + L", and only " + TrustedText() + L" may own it";
}

std::wstring FolderWriters::WhyAnotherControls(const boost::filesystem::path& path,
                                               const struct stat& status) {
    // The owner of a folder may rename or replace anything in it, whatever its mode.
    if (std::wstring why = WhyNotTrustedOwner(status.st_uid); !why.empty()) return why;
    return WhyOthersMayWrite(path, status);
}

}  // namespace ovra::zenkard
