// One account of the user database, looked up by its user id with room that grows until the
// entry fits.
//
//   const std::optional<AccountEntry> account = LookUpAccount(::geteuid());
//   if (account && !account->home.empty()) UseHome(account->home);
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

}  // namespace ovra::zenkard
