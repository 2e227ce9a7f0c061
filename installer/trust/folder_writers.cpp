#include "installer/trust/folder_writers.h"

#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/trust/account_entry.h"

namespace ovra::zenkard {

namespace {

// Where the accounts are listed whose own group a folder's group may be.
const char kUserDatabase[] = "/etc/passwd";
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

// The name of an account, none IsTrustedUser (`owner`) counts, that has `gid` as its own
// group; an empty name when there is none, nothing when the database cannot be read.
std::optional<std::string> OwnGroupOfAnother(gid_t gid, uid_t owner) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(::fopen(kUserDatabase, "re"), &::fclose);
    if (!file) return std::nullopt;
    std::vector<char> room(kEntryRoom);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::fgetpwent_r(file.get(), &entry, room.data(), room.size(), &found)) == 0) {
        if (found->pw_gid == gid && !IsTrustedUser(found->pw_uid, owner)) return found->pw_name;
    }
    if (error != ENOENT) return std::nullopt;
    return std::string();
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
    for (char** member = found->gr_mem; *member != nullptr; ++member) {
        if (!TrustedName(*member, owner)) {
            return L"its group " + group + L" has the member " + Text(*member);
        }
    }
    const std::optional<std::string> another = OwnGroupOfAnother(gid, owner);
    if (!another) return L"the accounts sharing its group cannot be read";
    if (!another->empty()) return L"its group " + group + L" is the own group of " + Text(*another);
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
