#include "installer/trust/folder_writers.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "installer/app/log_lines.h"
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

// The name of the account `uid`; empty when it has none or the lookup fails.
std::optional<std::string> AccountName(uid_t uid) {
    std::optional<AccountEntry> account = LookUpAccount(uid);
    if (!account) return std::nullopt;
    return std::move(account->name);
}

// Whether `uid` is root, this run's user or `owner`: the users a run trusts anyway.
bool IsTrustedUser(uid_t uid, uid_t owner) {
    return uid == 0 || uid == ::geteuid() || uid == owner;
}

// Accounts of the system's account sources (files, systemd, LDAP, ...) that have `gid` as
// their own group, as far as the sources list them: how many there are, and the name of one
// that IsTrustedUser (`owner`) does not count, empty when none. Nothing when they cannot be
// listed.
struct OwnGroupAccounts {
    int count = 0;
    std::string another;
};

std::optional<OwnGroupAccounts> ListOwnGroupAccounts(gid_t gid, uid_t owner) {
    // The listing's position is the process's own.
    static std::mutex listing;
    const std::lock_guard<std::mutex> lock(listing);
    ::setpwent();
    std::vector<char> room(kEntryRoom);
    struct passwd entry {};
    struct passwd* found = nullptr;
    OwnGroupAccounts accounts;
    int error = 0;
    while ((error = ::getpwent_r(&entry, room.data(), room.size(), &found)) != ENOENT) {
        // An entry that does not fit is given again with more room.
        if (error == ERANGE && room.size() < kMostEntryRoom) {
            room.resize(room.size() * 2);
            continue;
        }
        if (error != 0) break;
        if (found->pw_gid != gid) continue;
        ++accounts.count;
        if (accounts.another.empty() && !IsTrustedUser(found->pw_uid, owner)) {
            accounts.another = found->pw_name;
        }
    }
    ::endpwent();
    if (error != ENOENT) return std::nullopt;
    return accounts;
}

// Whether `gid` is the own group of an account IsTrustedUser (`owner`) counts: each is looked
// up by its id, so it is seen also where the account sources list no account (sssd, LDAP).
bool OwnGroupOfTrusted(gid_t gid, uid_t owner) {
    for (const uid_t uid : {uid_t{0}, ::geteuid(), owner}) {
        const std::optional<AccountEntry> account = LookUpAccount(uid);
        if (account && account->group == gid) return true;
    }
    return false;
}

// Whether the account named `name` is one IsTrustedUser (`owner`) counts.
bool TrustedName(const char* name, uid_t owner) {
    for (const uid_t uid : {uid_t{0}, ::geteuid(), owner}) {
        if (AccountName(uid) == std::string(name)) return true;
    }
    return false;
}

// Why a user but root, this run's user and `owner` may act as the group `gid`; empty when
// none can.
std::wstring WhyGroupIsShared(gid_t gid, uid_t owner) {
    // Root's group: root trusts its members with its own files anyway (sudo does so for its
    // own), and the accounts that have it as their own group (sync, shutdown, halt and
    // operator on Fedora and RHEL) are system accounts that cannot log in.
    if (gid == 0) return {};
    std::vector<char> room(kEntryRoom);
    struct group entry {};
    struct group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, room.data(), room.size(), &found)) == ERANGE &&
           room.size() < kMostEntryRoom) {
        room.resize(room.size() * 2);
    }
    // Who is in a group the database does not know cannot be told.
    if (error != 0 || found == nullptr) {
        return L"its group " + std::to_wstring(gid) + L" cannot be looked up";
    }
    const std::wstring group = Text(found->gr_name);
    int seen = 0;
    for (char** member = found->gr_mem; *member != nullptr; ++member, ++seen) {
        if (!TrustedName(*member, owner)) {
            return L"its group " + group + L" has the member " + Text(*member);
        }
    }
    const std::optional<OwnGroupAccounts> accounts = ListOwnGroupAccounts(gid, owner);
    if (!accounts) return L"the accounts sharing its group cannot be read";
    if (!accounts->another.empty()) {
        return L"its group " + group + L" is the own group of " + Text(accounts->another);
    }
    // A group without a member that can be seen is trusted only outside the range of users'
    // own groups (a system group such as staff): within it, it is most likely the own group
    // of an account that cannot be listed, a user of LDAP or sssd.
    if (seen + accounts->count == 0 && !OwnGroupOfTrusted(gid, owner) &&
        ReadUsersGroupRange(kLoginDefs).Holds(gid)) {
        return L"its group " + group +
               L" is in the range of users' own groups and none of its members can be seen";
    }
    return {};
}

}  // namespace

std::wstring WhyOthersMayWrite(const struct stat& status, uid_t owner) {
    // The sticky bit keeps others from renaming or replacing a folder's entries; a file's
    // bytes it does not protect.
    if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) return {};
    const std::wstring unlessSticky = S_ISDIR(status.st_mode) ? L" without the sticky bit" : L"";
    if ((status.st_mode & S_IWOTH) != 0) return L"others may write to it" + unlessSticky;
    if ((status.st_mode & S_IWGRP) == 0) return {};
    const std::wstring why = WhyGroupIsShared(status.st_gid, owner);
    if (why.empty()) return {};
    return why + L" and may write to it" + unlessSticky;
}

std::wstring WhyAnotherControls(const struct stat& status, uid_t owner) {
    // The owner of a folder may rename or replace anything in it, whatever its mode.
    if (!IsTrustedUser(status.st_uid, owner)) return L"it belongs to another user";
    return WhyOthersMayWrite(status, owner);
}

}  // namespace ovra::zenkard
