#include "installer/trust/folder_writers.h"

#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "installer/app/log_lines.h"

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
    std::vector<char> room(kEntryRoom);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(uid, &entry, room.data(), room.size(), &found)) == ERANGE &&
           room.size() < kMostEntryRoom) {
        room.resize(room.size() * 2);
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return std::string(found->pw_name);
}

// Whether an account other than `owner` and root has `gid` as its own group; empty when
// the database cannot be read.
std::optional<bool> OwnGroupOfAnother(gid_t gid, uid_t owner) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(::fopen(kUserDatabase, "re"), &::fclose);
    if (!file) return std::nullopt;
    std::vector<char> room(kEntryRoom);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::fgetpwent_r(file.get(), &entry, room.data(), room.size(), &found)) == 0) {
        if (found->pw_gid == gid && found->pw_uid != owner && found->pw_uid != 0) return true;
    }
    if (error != ENOENT) return std::nullopt;
    return false;
}

// The group's name, or its number where it has none.
std::wstring GroupName(gid_t gid, const struct group* found) {
    return found != nullptr ? Text(found->gr_name) : std::to_wstring(gid);
}

// Why the group `gid` is not `owner`'s alone; empty when it is.
std::wstring WhyGroupIsShared(gid_t gid, uid_t owner) {
    // Root's group: root trusts its members with its own files anyway (sudo does so for its
    // own), and the accounts that have it as their own group (sync, shutdown, halt and
    // operator on Fedora and RHEL) are system accounts that cannot log in.
    if (gid == 0) return {};
    const std::optional<std::string> ownerName = AccountName(owner);
    const std::optional<std::string> rootName = AccountName(0);
    std::vector<char> room(kEntryRoom);
    struct group entry {};
    struct group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, room.data(), room.size(), &found)) == ERANGE &&
           room.size() < kMostEntryRoom) {
        room.resize(room.size() * 2);
    }
    if (!ownerName) return L"its owner has no account whose own group it could be";
    if (error != 0) return L"its group " + std::to_wstring(gid) + L" cannot be looked up";
    const std::wstring group = GroupName(gid, found);
    if (found == nullptr || ownerName != std::string(found->gr_name)) {
        return L"its group " + group + L" is not its owner's own";
    }
    for (char** member = found->gr_mem; *member != nullptr; ++member) {
        if (*member != *ownerName && *member != rootName) {
            return L"its group " + group + L" has the member " + Text(*member);
        }
    }
    const std::optional<bool> another = OwnGroupOfAnother(gid, owner);
    if (!another) return L"the accounts sharing its group cannot be read";
    if (*another) return L"its group " + group + L" is another account's too";
    return {};
}

}  // namespace

std::wstring WhyOthersMayWrite(const struct stat& status) {
    // The sticky bit keeps others from renaming or replacing a folder's entries; a file's
    // bytes it does not protect.
    if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) return {};
    const std::wstring unlessSticky = S_ISDIR(status.st_mode) ? L" without the sticky bit" : L"";
    if ((status.st_mode & S_IWOTH) != 0) return L"others may write to it" + unlessSticky;
    if ((status.st_mode & S_IWGRP) == 0) return {};
    const std::wstring why = WhyGroupIsShared(status.st_gid, status.st_uid);
    if (why.empty()) return {};
    return why + L" and may write to it" + unlessSticky;
}

std::wstring WhyAnotherControls(const struct stat& status, uid_t owner) {
    // The owner of a folder may rename or replace anything in it, whatever its mode.
    if (status.st_uid != 0 && status.st_uid != ::geteuid() && status.st_uid != owner) {
        return L"it belongs to another user";
    }
    return WhyOthersMayWrite(status);
}

}  // namespace ovra::zenkard
