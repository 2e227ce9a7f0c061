// Who besides the owner and root may write a folder or file, under the machine's account
// database and under one as on Fedora and RHEL, where root's group is also the own group of
// system accounts.
#include "installer/trust/folder_writers.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_lines.h"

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

// WhyOthersMayWrite(status) as a process sees it whose /etc/passwd is `accounts` (in a
// mount namespace of its own, so the machine's stays); empty when that cannot be arranged.
std::optional<std::string> WhyUnderAccounts(const struct stat& status, const std::string& accounts,
                                            const ovra::test::TempFolder& folder) {
    const boost::filesystem::path file = folder.Write("passwd", accounts);
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(file.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(1);
        }
        const std::string why = EncodeToString(WhyOthersMayWrite(status), Encoding::UTF8);
        const bool written =
            ::write(answer[1], why.data(), why.size()) == static_cast<ssize_t>(why.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    std::string why;
    char chunk[512];
    for (ssize_t got; (got = ::read(answer[0], chunk, sizeof chunk)) > 0;) why.append(chunk, got);
    ::close(answer[0]);
    int exit = 0;
    if (child < 0 || ::waitpid(child, &exit, 0) != child || !WIFEXITED(exit) ||
        WEXITSTATUS(exit) != 0) {
        return std::nullopt;
    }
    return why;
}

TEST(FolderWritersTest, NamesWhoElseMayWriteUnderEitherAccountDatabase) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "a mount namespace needs root";
    const struct group* nogroup = ::getgrnam("nogroup");
    ASSERT_NE(nogroup, nullptr);
    constexpr gid_t kNamelessGroup = 4251;  // no group has this id
    struct Case {
        const char* name;
        mode_t mode;
        gid_t group;
        const char* why;  // empty: no one else may write
    };
    const Case cases[] = {
        {"root's folder its group may write (umask 002, rpm's 0775)", S_IFDIR | 0775, 0, ""},
        {"root's program its group may write", S_IFREG | 0775, 0, ""},
        {"root's folder that all may write", S_IFDIR | 0777, 0,
         "others may write to it without the sticky bit"},
        {"root's folder that all may write, sticky", S_IFDIR | 01777, 0, ""},
        {"a folder a group of system accounts may write", S_IFDIR | 0775, nogroup->gr_gid,
         "its group nogroup is not its owner's own and may write to it without the sticky bit"},
        {"a folder a group without a name may write", S_IFREG | 0775, kNamelessGroup,
         "its group 4251 is not its owner's own and may write to it"},
    };
    ovra::test::TempFolder folder;
    const std::string fedora = FedoraLikeAccounts();
    for (const Case& c : cases) {
        for (const bool onFedora : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onFedora ? ", Fedora" : ", this machine"));
            struct stat status {};
            status.st_mode = c.mode;
            status.st_uid = 0;
            status.st_gid = c.group;
            std::optional<std::string> why;
            if (onFedora) {
                why = WhyUnderAccounts(status, fedora, folder);
            } else {
                why = EncodeToString(WhyOthersMayWrite(status), Encoding::UTF8);
            }
            ASSERT_TRUE(why);
            EXPECT_EQ(*why, c.why);
        }
    }
}

}  // namespace
}  // namespace ovra::zenkard
