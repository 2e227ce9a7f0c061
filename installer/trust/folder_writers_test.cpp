// Who besides the owner and root may write a folder or file, under the machine's account
// database and under one as on Fedora and RHEL, where root's group is also the own group of
// system accounts.
#include "installer/trust/folder_writers.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_lines.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

// Accounts that have root's group as their own on Fedora and RHEL; none can log in.
const char kFedoraRootGroupAccounts[] =
    "sync:x:5:0:sync:/sbin:/bin/sync\n"
    "shutdown:x:6:0:shutdown:/sbin:/sbin/shutdown\n"
    "halt:x:7:0:halt:/sbin:/sbin/halt\n"
    "operator:x:11:0:operator:/root:/sbin/nologin\n";

// The machine's accounts with those of kFedoraRootGroupAccounts in place of any of the same
// name or user id.
std::string FedoraLikeAccounts() {
    std::ifstream machine("/etc/passwd");
    std::ostringstream kept;
    for (std::string line; std::getline(machine, line);) {
        const std::size_t nameEnd = line.find(':');
        const std::size_t uidStart = line.find(':', nameEnd + 1) + 1;
        const std::string name = line.substr(0, nameEnd);
        const std::string uid = line.substr(uidStart, line.find(':', uidStart) - uidStart);
        const bool replaced =
            (name == "sync" || name == "shutdown" || name == "halt" || name == "operator" ||
             uid == "5" || uid == "6" || uid == "7" || uid == "11");
        if (!line.empty() && !replaced) kept << line << '\n';
    }
    return kept.str() + kFedoraRootGroupAccounts;
}

// Accounts and groups of the test's own, added to either account database: alice and bob
// with private groups of their own, and a group that has both as members.
const char kTestAccounts[] =
    "alice:x:4261:4261::/nonexistent:/bin/sh\n"
    "bob:x:4262:4262::/nonexistent:/bin/sh\n";
// devs: a group no account listed has as its own, as that of a user of LDAP or sssd whose
// account cannot be listed; keepers: a system group without members, as Debian's staff.
const char kTestGroups[] =
    "alice:x:4261:\n"
    "bob:x:4262:\n"
    "team:x:4263:alice,bob\n"
    "devs:x:4264:\n"
    "keepers:x:951:\n";
constexpr uid_t kAlice = 4261;
constexpr gid_t kAlicesGroup = 4261;
constexpr gid_t kBobsGroup = 4262;
constexpr gid_t kTeam = 4263;
constexpr gid_t kDevs = 4264;
constexpr gid_t kKeepers = 951;

std::string MachineFile(const char* path) {
    std::ifstream machine(path);
    std::ostringstream text;
    text << machine.rdbuf();
    const std::string whole = text.str();
    return whole.empty() || whole.back() == '\n' ? whole : whole + '\n';
}

// WhyOthersMayWrite(status, owner) as a process run by `user` sees it whose /etc/passwd is
// `accounts` and /etc/group `groups` (in a mount namespace of its own, so the machine's
// stay); empty when that cannot be arranged.
std::optional<std::string> WhyUnderAccounts(const struct stat& status, uid_t owner, uid_t user,
                                            const std::string& accounts, const std::string& groups,
                                            const ovra::test::TempFolder& folder) {
    const boost::filesystem::path passwd = folder.Write("passwd", accounts);
    const boost::filesystem::path group = folder.Write("group", groups);
    for (const auto& file : {passwd, group}) ::chmod(file.c_str(), 0644);
    return testing::InOwnMountNamespace([&]() -> std::optional<std::string> {
        if (::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0 ||
            ::setresuid(user, user, user) != 0) {
            return std::nullopt;
        }
        return EncodeToString(WhyOthersMayWrite(status, owner), Encoding::UTF8);
    });
}

// A folder or file of root's (the owner of the application folder is `owner`, the run's
// user `user`): whose write its group's is, under the machine's accounts and Fedora's.
TEST(FolderWritersTest, NamesWhoElseMayWriteUnderEitherAccountDatabase) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "a mount namespace needs root";
    const struct group* nogroup = ::getgrnam("nogroup");
    ASSERT_NE(nogroup, nullptr);
    constexpr gid_t kNamelessGroup = 4251;  // no group has this id
    struct Case {
        const char* name;
        mode_t mode;
        gid_t group;
        const char* why;  // a pattern of the whole text; empty: no one else may write
        uid_t owner = 0;
        uid_t user = 0;
    };
    const Case cases[] = {
        {"root's folder its group may write (umask 002, rpm's 0775)", S_IFDIR | 0775, 0, ""},
        {"root's program its group may write", S_IFREG | 0775, 0, ""},
        {"root's folder that all may write", S_IFDIR | 0777, 0,
         "others may write to it without the sticky bit"},
        {"root's folder that all may write, sticky", S_IFDIR | 01777, 0, ""},
        {"a folder a group of system accounts may write", S_IFDIR | 0775, nogroup->gr_gid,
         "its group nogroup is the own group of [_a-z]+ and may write to it without the sticky "
         "bit"},
        {"a folder a group without a name may write", S_IFREG | 0775, kNamelessGroup,
         "its group 4251 cannot be looked up and may write to it"},
        {"above alice's application folder, alice's own group may write", S_IFDIR | 0775,
         kAlicesGroup, "", kAlice},
        {"in alice's run, her own group may write", S_IFDIR | 0775, kAlicesGroup, "", 0, kAlice},
        {"above root's application folder, alice's own group may write", S_IFDIR | 0775,
         kAlicesGroup,
         "its group alice is the own group of alice and may write to it without "
         "the sticky bit"},
        {"above alice's application folder, bob's own group may write", S_IFDIR | 0775, kBobsGroup,
         "its group bob is the own group of bob and may write to it without the "
         "sticky bit",
         kAlice},
        {"above alice's application folder, a group with bob in it may write", S_IFDIR | 0775,
         kTeam, "its group team has the member bob and may write to it without the sticky bit",
         kAlice},
        {"above root's application folder, a user's group no one can be seen in may write",
         S_IFDIR | 02775, kDevs,
         "its group devs is in the range of users' own groups and none of its members can be "
         "seen and may write to it without the sticky bit"},
        {"in alice's run, a user's group no one can be seen in may write", S_IFDIR | 0775, kDevs,
         "its group devs is in the range of users' own groups and none of its members can be "
         "seen and may write to it without the sticky bit",
         kAlice, kAlice},
        {"a system group without members may write (Debian's root:staff 2775)", S_IFDIR | 02775,
         kKeepers, ""},
    };
    ovra::test::TempFolder folder;
    const std::string groups = MachineFile("/etc/group") + kTestGroups;
    const std::string machine = MachineFile("/etc/passwd") + kTestAccounts;
    const std::string fedora = FedoraLikeAccounts() + kTestAccounts;
    for (const Case& c : cases) {
        for (const bool onFedora : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onFedora ? ", Fedora" : ", this machine"));
            struct stat status {};
            status.st_mode = c.mode;
            status.st_uid = 0;
            status.st_gid = c.group;
            const std::optional<std::string> why = WhyUnderAccounts(
                status, c.owner, c.user, onFedora ? fedora : machine, groups, folder);
            ASSERT_TRUE(why);
            EXPECT_TRUE(std::regex_match(*why, std::regex(c.why))) << *why;
        }
    }
}

}  // namespace
}  // namespace ovra::zenkard
