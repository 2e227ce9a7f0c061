// Who besides the owner and root may write a folder or file, by its mode and its access ACL,
// under the machine's account database and under one as on Fedora and RHEL, where root's
// group is also the own group of system accounts, with and without a range of users' groups
// set in /etc/login.defs.
#include "installer/trust/folder_writers.h"

#include <fcntl.h>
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

// Accounts and groups of the test's own, added to either account database: alice, bob and
// dave with private groups of their own, carol whose own group is one every user of a domain
// has, and a group that has both alice and bob as members.
const char kTestAccounts[] =
    "alice:x:4261:4261::/nonexistent:/bin/sh\n"
    "bob:x:4262:4262::/nonexistent:/bin/sh\n"
    "carol:x:4265:4266::/nonexistent:/bin/sh\n"
    "dave:x:4269:4269::/nonexistent:/bin/sh\n";
// devs and far: groups no account listed has as its own, as that of a user of a directory
// (sssd, winbind) whose account cannot be listed, far with a number beyond GID_MAX as sssd's id
// mapping gives; lab: one that lists root alone; keepers: a system group without members, as
// Debian's staff; shared and twin, dave and dave-too, tools and tools-too: groups of one number
// (groupadd -o); crowd: one that lists more users than a refusal names.
const char kTestGroups[] =
    "alice:x:4261:\n"
    "bob:x:4262:\n"
    "team:x:4263:alice,bob\n"
    "devs:x:4264:\n"
    "domain users:x:4266:\n"
    "lab:x:4267:root\n"
    "shared:x:4268:\n"
    "twin:x:4268:bob\n"
    "dave:x:4269:\n"
    "dave-too:x:4269:bob\n"
    "far:x:200010:\n"
    "keepers:x:951:\n"
    "tools:x:952:\n"
    "tools-too:x:952:bob\n"
    "crowd:x:4270:m1,m2,m3,m4,m5,m6,m7,m8,m9,m10\n";
constexpr uid_t kAlice = 4261;
constexpr gid_t kAlicesGroup = 4261;
constexpr gid_t kBobsGroup = 4262;
constexpr gid_t kTeam = 4263;
constexpr gid_t kDevs = 4264;
constexpr uid_t kCarol = 4265;
constexpr gid_t kDomainUsers = 4266;
constexpr gid_t kLab = 4267;
constexpr gid_t kShared = 4268;
constexpr uid_t kDave = 4269;
constexpr gid_t kDavesGroup = 4269;
constexpr gid_t kFar = 200010;
constexpr gid_t kKeepers = 951;
constexpr gid_t kTools = 952;
constexpr gid_t kCrowd = 4270;

// /etc/login.defs as Debian has it, and one that sets no range.
const char kDebianLoginDefs[] = "GID_MIN\t\t\t 1000\nGID_MAX\t\t\t60000\n";
const char kNoRange[] = "";

std::string MachineFile(const char* path) {
    std::ifstream machine(path);
    std::ostringstream text;
    text << machine.rdbuf();
    const std::string whole = text.str();
    return whole.empty() || whole.back() == '\n' ? whole : whole + '\n';
}

// The account databases and /etc/login.defs a process of WhyUnderAccounts meets.
struct Accounts {
    std::string passwd;
    std::string group;
    std::string loginDefs;
};

// FolderWriters(owner).WhyOthersMayWrite for `path` as a process run by `user` sees it that
// meets `accounts` (in a mount namespace of its own, so the machine's stay); empty when that
// cannot be arranged.
std::optional<std::string> WhyUnderAccounts(const boost::filesystem::path& path, uid_t owner,
                                            uid_t user, const Accounts& accounts,
                                            const ovra::test::TempFolder& folder) {
    const boost::filesystem::path passwd = folder.Write("passwd", accounts.passwd);
    const boost::filesystem::path group = folder.Write("group", accounts.group);
    const boost::filesystem::path loginDefs = folder.Write("login.defs", accounts.loginDefs);
    for (const auto& file : {passwd, group, loginDefs}) ::chmod(file.c_str(), 0644);
    return testing::InOwnMountNamespace([&]() -> std::optional<std::string> {
        struct stat status {};
        if (::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(loginDefs.c_str(), "/etc/login.defs", nullptr, MS_BIND, nullptr) != 0 ||
            ::setresuid(user, user, user) != 0 || ::lstat(path.c_str(), &status) != 0) {
            return std::nullopt;
        }
        return EncodeToString(FolderWriters(owner).WhyOthersMayWrite(path, status), Encoding::UTF8);
    });
}

// A folder or file of root's (the owner of the application folder is `owner`, the run's
// user `user`): whose write its group's and its ACL's entries are, under the machine's
// accounts and Fedora's, with Debian's range of users' groups and with none set.
TEST(FolderWritersTest, NamesWhoElseMayWriteUnderEitherAccountDatabase) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "a mount namespace needs root";
    if (!boost::filesystem::exists("/etc/login.defs")) GTEST_SKIP() << "no /etc/login.defs";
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
        const char* acl = nullptr;  // its access ACL, setfacl's long form
    };
    const Case cases[] = {
        {"root's folder its group may write (umask 002, rpm's 0775)", S_IFDIR | 0775, 0, ""},
        {"root's program its group may write", S_IFREG | 0775, 0, ""},
        {"root's folder that all may write", S_IFDIR | 0777, 0,
         "others may write to it without the sticky bit"},
        {"root's folder that all may write, sticky", S_IFDIR | 01777, 0, ""},
        {"a folder a group of system accounts may write", S_IFDIR | 0775, nogroup->gr_gid,
         "its group nogroup \\(gid [0-9]+; no members listed\\) is the own group of [_a-z]+ "
         "\\(uid [0-9]+\\) and may write to it without the sticky bit"},
        {"a folder a group without a name may write", S_IFREG | 0775, kNamelessGroup,
         "its group gid 4251 cannot be looked up and may write to it"},
        {"above alice's application folder, alice's own group may write", S_IFDIR | 0775,
         kAlicesGroup, "", kAlice},
        {"in alice's run, her own group may write", S_IFDIR | 0775, kAlicesGroup, "", 0, kAlice},
        {"above root's application folder, alice's own group may write", S_IFDIR | 0775,
         kAlicesGroup,
         "its group alice \\(gid 4261; no members listed\\) is the own group of alice "
         "\\(uid 4261\\) and may write to it without the sticky bit"},
        {"above alice's application folder, bob's own group may write", S_IFDIR | 0775, kBobsGroup,
         "its group bob \\(gid 4262; no members listed\\) is the own group of bob \\(uid 4262\\) "
         "and may write to it without the sticky bit",
         kAlice},
        {"above alice's application folder, a group with bob in it may write", S_IFDIR | 0775,
         kTeam,
         "its group team \\(gid 4263; members alice, bob\\) has the member bob and may write to "
         "it without the sticky bit",
         kAlice},
        {"above root's application folder, a group listing ten users may write", S_IFDIR | 0775,
         kCrowd,
         "its group crowd \\(gid 4270; members m1, m2, m3, m4, m5, m6, m7, m8 and 2 more\\) has "
         "the member m1 and may write to it without the sticky bit"},
        {"above root's application folder, a user's group no one can be seen in may write",
         S_IFDIR | 02775, kDevs,
         "its group devs \\(gid 4264; no members listed\\) is in the range of users' own groups "
         "but no trusted account's own group "
         "and may write to it without the "
         "sticky bit"},
        {"in alice's run, a user's group no one can be seen in may write", S_IFDIR | 0775, kDevs,
         "its group devs \\(gid 4264; no members listed\\) is in the range of users' own groups "
         "but no trusted account's own group "
         "and may write to it without the "
         "sticky bit",
         kAlice, kAlice},
        {"a system group without members may write (Debian's root:staff 2775)", S_IFDIR | 02775,
         kKeepers, ""},
        {"a group beyond GID_MAX no one can be seen in may write", S_IFDIR | 02775, kFar,
         "its group far \\(gid 200010; no members listed\\) is in the range of users' own groups "
         "but no trusted account's own group "
         "and may write to it without the "
         "sticky bit"},
        {"a user's group that lists root alone may write", S_IFDIR | 02775, kLab,
         "its group lab \\(gid 4267; members root\\) is in the range of users' own groups but no "
         "trusted account's own group "
         "and may write to it without the "
         "sticky bit"},
        {"in carol's run, the group every user of her domain has as own may write", S_IFDIR | 0775,
         kDomainUsers,
         "its group domain users \\(gid 4266; no members listed\\) is in the range of users' own "
         "groups but no trusted account's own "
         "group and may write to it "
         "without the sticky bit",
         kCarol, kCarol},
        {"a user's group whose number another group with bob in it has may write", S_IFDIR | 02775,
         kShared,
         "its group shared \\(gid 4268; no members listed\\) shares its number with the group "
         "twin, which has the member bob and "
         "may write to it without the sticky bit"},
        {"in dave's run, his own group, whose number a group with bob in it has, may write",
         S_IFDIR | 0775, kDavesGroup,
         "its group dave \\(gid 4269; no members listed\\) shares its number with the group "
         "dave-too, which has the member bob "
         "and may write to it without the sticky bit",
         kDave, kDave},
        {"a system group whose number a group with bob in it has may write", S_IFDIR | 02775,
         kTools,
         "its group tools \\(gid 952; no members listed\\) shares its number with the group "
         "tools-too, which has the member bob "
         "and may write to it without the sticky bit"},
        {"an ACL lets bob write root's folder", S_IFDIR | 0755, 0,
         "an ACL lets bob \\(uid 4262\\) write to it without the sticky bit", 0, 0,
         "u::rwx,g::r-x,o::r-x,u:4262:rwx,m::rwx"},
        {"an ACL lets a user without an account write root's folder", S_IFDIR | 0755, 0,
         "an ACL lets uid 4242 write to it without the sticky bit", 0, 0,
         "u::rwx,g::r-x,o::r-x,u:4242:rwx,m::rwx"},
        {"an ACL lets bob write root's program", S_IFREG | 0755, 0,
         "an ACL lets bob \\(uid 4262\\) write to it", 0, 0,
         "u::rwx,g::r-x,o::r-x,u:4262:rwx,m::rwx"},
        {"an ACL lets a group with alice and bob in it write", S_IFDIR | 0755, 0,
         "an ACL lets group team \\(gid 4263; members alice, bob\\), which has the member alice, "
         "write to it without the sticky "
         "bit",
         0, 0, "u::rwx,g::r-x,o::r-x,g:4263:rwx,m::rwx"},
        {"an ACL lets a group no one can be seen in write", S_IFREG | 0755, 0,
         "an ACL lets group devs \\(gid 4264; no members listed\\), which is in the range of "
         "users' own groups but no trusted "
         "account's own group, write to it",
         0, 0, "u::rwx,g::r-x,o::r-x,g:4264:rwx,m::rwx"},
        {"above alice's application folder, an ACL lets alice and her group write", S_IFDIR | 0755,
         0, "", kAlice, 0, "u::rwx,g::r-x,o::r-x,u:4261:rwx,g:4261:rwx,m::rwx"},
        {"a read-only ACL entry beside root's group's write", S_IFDIR | 0775, 0, "", 0, 0,
         "u::rwx,g::rwx,o::r-x,u:4262:r-x,g:4263:r-x,m::rwx"},
        {"the mask takes write from bob's entry", S_IFDIR | 0755, 0, "", 0, 0,
         "u::rwx,g::r-x,o::r-x,u:4262:rwx,m::r-x"},
        {"an ACL lets bob write root's sticky folder", S_IFDIR | 01755, 0, "", 0, 0,
         "u::rwx,g::r-x,o::r-x,u:4262:rwx,m::rwx"},
        {"an ACL entry for root gives the mask write, not the owning group", S_IFDIR | 0755, kDevs,
         "", 0, 0, "u::rwx,g::r-x,o::r-x,u:0:rwx,m::rwx"},
    };
    ovra::test::TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::string groups = MachineFile("/etc/group") + kTestGroups;
    const std::string machine = MachineFile("/etc/passwd") + kTestAccounts;
    const std::string fedora = FedoraLikeAccounts() + kTestAccounts;
    int number = 0;
    for (const Case& c : cases) {
        const std::string name = "case-" + std::to_string(++number);
        const boost::filesystem::path path =
            S_ISDIR(c.mode) ? folder.MakeDir(name) : folder.Write(name, "bytes");
        ASSERT_EQ(::chown(path.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode & 07777), 0);
        if (c.acl) {
            ASSERT_TRUE(testing::SetAccessAcl(path, c.acl)) << c.name;
        }
        for (const bool onFedora : {false, true}) {
            for (const char* loginDefs : {kDebianLoginDefs, kNoRange}) {
                SCOPED_TRACE(std::string(c.name) + (onFedora ? ", Fedora" : ", this machine") +
                             (*loginDefs ? ", Debian's range" : ", no range set"));
                const Accounts accounts{onFedora ? fedora : machine, groups, loginDefs};
                const std::optional<std::string> why =
                    WhyUnderAccounts(path, c.owner, c.user, accounts, folder);
                ASSERT_TRUE(why);
                EXPECT_TRUE(std::regex_match(*why, std::regex(c.why))) << *why;
            }
        }
    }
}

// An ACL that cannot be read (here through a descriptor that reads no attributes) refuses,
// saying so; one that needs no reading (no group write in the mode) is not read at all.
TEST(FolderWritersTest, AnAclThatCannotBeReadRefuses) {
    ovra::test::TempFolder folder;
    const boost::filesystem::path file = folder.Write("program", "bytes");
    const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    FolderWriters writers(::geteuid());
    status.st_mode = S_IFREG | 0775;
    EXPECT_EQ(EncodeToString(writers.WhyOthersMayWrite(fd, status), Encoding::UTF8),
              "its ACL cannot be read: Bad file descriptor");
    status.st_mode = S_IFREG | 0755;
    EXPECT_EQ(writers.WhyOthersMayWrite(fd, status), L"");
    ::close(fd);
}

}  // namespace
}  // namespace ovra::zenkard
