// Who an access ACL lets write a file or folder besides its owner: its entries under the mask,
// read by path and through a descriptor; a file system without ACLs gives its mode.
#include "installer/trust/access_acl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

// The writers as one text: "group" for the owning group, "u<id>" and "g<id>" for named
// entries; "unreadable <errno>" when nothing could be read.
std::string Told(const std::optional<AclWriters>& writers, const int& error) {
    if (!writers) return "unreadable " + std::to_string(error);
    std::string text = writers->owningGroup ? "group" : "";
    for (const uid_t user : writers->users) text += " u" + std::to_string(user);
    for (const gid_t group : writers->groups) text += " g" + std::to_string(group);
    return text;
}

TEST(AccessAclTest, NamedEntriesAndTheOwningGroupWriteAsTheMaskLetsThem) {
    struct Case {
        const char* name;
        mode_t mode;
        const char* acl;  // nullptr: none beyond the mode
        const char* told;
    };
    const Case cases[] = {
        {"no ACL, the group may not write", 0755, nullptr, ""},
        {"no ACL, the group may write (umask 002)", 0775, nullptr, "group"},
        {"a user given write (setfacl -m u:4242:rwx)", 0755,
         "u::rwx,g::r-x,o::r-x,u:4242:rwx,m::rwx", " u4242"},
        {"a group given write", 0755, "u::rwx,g::r-x,o::r-x,g:4243:rwx,m::rwx", " g4243"},
        {"read-only entries change nothing", 0755,
         "u::rwx,g::r-x,o::r-x,u:4242:r-x,g:4243:r--,m::r-x", ""},
        {"a read-only entry beside the group's write", 0775,
         "u::rwx,g::rwx,o::r-x,u:4242:r-x,m::rwx", "group"},
        {"the mask takes write from named entries and the owning group", 0755,
         "u::rwx,g::rwx,o::r-x,u:4242:rwx,g:4243:rwx,m::r-x", ""},
        {"several entries", 0755,
         "u::rwx,g::rwx,o::r-x,u:4242:rwx,u:4244:-w-,g:4243:rwx,g:4245:r-x,m::rwx",
         "group u4242 u4244 g4243"},
    };
    ovra::test::TempFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool isFolder : {false, true}) {
            const std::string name = "entry-" + std::to_string(++number);
            const boost::filesystem::path path =
                isFolder ? folder.MakeDir(name) : folder.Write(name, "bytes");
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            if (c.acl) {
                ASSERT_TRUE(testing::SetAccessAcl(path, c.acl)) << std::strerror(errno);
            }
            struct stat status {};
            ASSERT_EQ(::lstat(path.c_str(), &status), 0);
            int error = 0;
            EXPECT_EQ(Told(ReadAclWriters(path, status.st_mode, error), error), c.told);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(Told(ReadAclWriters(fd, status.st_mode, error), error), c.told);
            ::close(fd);
        }
    }
}

// A descriptor that cannot read attributes (O_PATH) reads no ACL: that is told, never taken
// for "no ACL".
TEST(AccessAclTest, AnAclThatCannotBeReadIsToldSo) {
    ovra::test::TempFolder folder;
    const boost::filesystem::path file = folder.Write("file", "bytes");
    ASSERT_EQ(::chmod(file.c_str(), 0775), 0);
    const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int error = 0;
    EXPECT_EQ(Told(ReadAclWriters(fd, 0100775, error), error),
              "unreadable " + std::to_string(EBADF));
    ::close(fd);
    EXPECT_EQ(Told(ReadAclWriters(folder / "missing", 0100775, error), error),
              "unreadable " + std::to_string(ENOENT));
}

// ramfs keeps no extended attributes: its files have no ACL, and their mode says who may write.
TEST(AccessAclTest, AFileSystemWithoutAclsIsJudgedByTheMode) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "mounting needs root";
    ovra::test::TempFolder folder;
    const boost::filesystem::path mount = folder.MakeDir("ramfs");
    const std::optional<std::string> told =
        testing::InOwnMountNamespace([&]() -> std::optional<std::string> {
            if (::mount("ramfs", mount.c_str(), "ramfs", 0, nullptr) != 0) return std::nullopt;
            std::string text;
            for (const mode_t mode : {0755, 0775}) {
                const boost::filesystem::path file = mount / std::to_string(mode);
                const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
                if (fd < 0 || ::fchmod(fd, mode) != 0) return std::nullopt;
                // The file system says it has none.
                if (::acl_get_fd(fd) != nullptr || errno != ENOTSUP) return std::nullopt;
                int error = 0;
                text += "[" + Told(ReadAclWriters(file, S_IFREG | mode, error), error) + "]";
                text += "[" + Told(ReadAclWriters(fd, S_IFREG | mode, error), error) + "]";
                ::close(fd);
            }
            return text;
        });
    ASSERT_TRUE(told) << "no ramfs could be mounted";
    EXPECT_EQ(*told, "[][][group][group]");
}

}  // namespace
}  // namespace ovra::zenkard
