// One account of the user database, looked up by its user id with room that grows until the
// entry fits; an account as a refusal names it.
//
//   const std::optional<AccountEntry> account = LookUpAccount(::geteuid());
//   if (account && !account->home.empty()) UseHome(account->home);
//   Refuse(L"it belongs to " + AccountText(status.st_uid));   // "deploy (uid 1001)"
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace ovra::zenkard {

// What a run reads of an account.
struct AccountEntry {
    std::string name;
    std::string home;
    gid_t group = 0;  // its own group
};

// The account `uid`; nothing when the database has none, cannot be read, or its entry needs
// more room than any real one does. Never throws but for memory.
std::optional<AccountEntry> LookUpAccount(uid_t uid);

// The account `uid` as an administrator finds it again: its name (UTF-8 text) and number,
// "deploy (uid 1001)"; the number alone, "uid 1001", when the user database has no name for
// it. Never throws but for memory.
std::wstring AccountText(uid_t uid);

}  // namespace ovra::zenkard
