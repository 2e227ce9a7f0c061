// Looking up an account by its user id: its name and home, an entry larger than the first
// room, one larger than any real entry, and an id no account has.
#include "installer/trust/account_entry.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

TEST(AccountEntryTest, FindsRootInTheMachinesDatabase) {
    const std::optional<AccountEntry> root = LookUpAccount(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->home.front(), '/') << root->home;
}

// "name home" of LookUpAccount(uid) in a process whose /etc/passwd is `accounts`, "none"
// when it finds nothing; empty when that cannot be arranged.
std::optional<std::string> LookedUpUnder(const std::string& accounts, uid_t uid,
                                         const ovra::test::TempFolder& folder) {
    const boost::filesystem::path passwd = folder.Write("passwd", accounts);
    ::chmod(passwd.c_str(), 0644);
    return testing::InOwnMountNamespace([&]() -> std::optional<std::string> {
        if (::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
            return std::nullopt;
        }
        const std::optional<AccountEntry> account = LookUpAccount(uid);
        return account ? account->name + ' ' + account->home : std::string("none");
    });
}

TEST(AccountEntryTest, GrowsItsRoomUpToALimitAndTellsAMissingAccount) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "a mount namespace needs root";
    const std::string accounts =
        "root:x:0:0:root:/root:/bin/sh\n"
        "alice:x:4271:4271:Alice:/home/alice:/bin/sh\n"
        // Larger than the room the lookup starts with, so it has to ask for more.
        "bob:x:4272:4272:" +
        std::string(100000, 'b') +
        ":/home/bob:/bin/sh\n"
        // Larger than any real entry: the lookup gives up rather than growing on.
        "carol:x:4273:4273:" +
        std::string((1 << 24) + 1, 'c') + ":/home/carol:/bin/sh\n";
    struct Case {
        const char* name;
        uid_t uid;
        const char* found;
    };
    const Case cases[] = {
        {"an entry that fits", 4271, "alice /home/alice"},
        {"an entry larger than the first room", 4272, "bob /home/bob"},
        {"an entry larger than any real one", 4273, "none"},
        {"an id no account has", 4274, "none"},
    };
    ovra::test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LookedUpUnder(accounts, c.uid, folder), std::optional<std::string>(c.found));
    }
}

}  // namespace
}  // namespace ovra::zenkard
