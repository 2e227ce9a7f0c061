// The folder a run makes its temporary folders in, on machines whose /tmp another user
// controls (a container's emptyDir open to all, a /tmp of another user's): never a refused
// one, but a folder of the run's own, as root and as a user.
#include "installer/trust/temp_root.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "installer/trust/trust_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// No account has it; root gives folders to it.
constexpr uid_t kTempRootStranger = 4253;
constexpr uid_t kTempRootUser = 4254;

struct Machine {
    const char* tmpOptions;  // the tmpfs that stands at /tmp
    const char* tmpdir;      // TMPDIR, made below /tmp as root's ("": /tmp/); nullptr: unset
    const char* home;        // HOME below a root's tmpfs at /dev/shm (made as the user's)
    const char* openAbove;   // a folder on the way to it open to all; nullptr: none
    uid_t user;              // who runs
    mode_t tmpdirMode = 01777;
    const char* link = nullptr;       // a link of root's to a folder of the user's, below HOME
    const char* tmpdirAcl = nullptr;  // TMPDIR's access ACL, setfacl's long form
};

// What TempRoot() gives in a process that runs as `m.user` on the machine `m` (its own
// mount namespace): the folder, its owner and mode, and the lines logged; empty when that
// cannot be arranged.
std::optional<std::string> TempRootOn(const Machine& m) {
    return testing::InOwnMountNamespace([&m]() -> std::optional<std::string> {
        const fs::path home = fs::path("/dev/shm") / m.home;
        boost::system::error_code error;
        if (::mount("tmpfs", "/tmp", "tmpfs", 0, m.tmpOptions) != 0 ||
            ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=0755") != 0 ||
            !fs::create_directories(home, error) || ::chown(home.c_str(), m.user, m.user) != 0 ||
            (m.openAbove && ::chmod((fs::path("/dev/shm") / m.openAbove).c_str(), 0777) != 0)) {
            return std::nullopt;
        }
        ::unsetenv("TMPDIR");
        if (m.tmpdir != nullptr) {
            const fs::path tmpdir = fs::path("/tmp") / m.tmpdir;
            if (*m.tmpdir != '\0' && (::mkdir(tmpdir.c_str(), 0700) != 0 ||
                                      ::chmod(tmpdir.c_str(), m.tmpdirMode) != 0)) {
                return std::nullopt;
            }
            if (m.tmpdirAcl != nullptr && !testing::SetAccessAcl(tmpdir, m.tmpdirAcl)) {
                return std::nullopt;
            }
            // As given: "/tmp/" keeps its slash.
            ::setenv("TMPDIR", ("/tmp/" + std::string(m.tmpdir)).c_str(), 1);
        }
        if (m.link != nullptr) {
            const fs::path target = fs::path("/dev/shm") / "elsewhere";
            const fs::path link = home / m.link;
            ::mkdir(link.parent_path().c_str(), 0700);
            if (::mkdir(target.c_str(), 0700) != 0 || ::chown(target.c_str(), m.user, m.user) ||
                ::chown(link.parent_path().c_str(), m.user, m.user) != 0 ||
                ::symlink(target.c_str(), link.c_str()) != 0) {
                return std::nullopt;
            }
        }
        ::setenv("HOME", home.c_str(), 1);
        if (::setresgid(m.user, m.user, m.user) != 0 || ::setresuid(m.user, m.user, m.user) != 0) {
            return std::nullopt;
        }
        std::ostringstream told;
        testing::LogCapture log;
        const fs::path used = TempRoot();
        struct stat status {};
        const bool made = ::lstat(used.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        told << used.string() << '\n';
        if (made) told << status.st_uid << ' ' << std::oct << (status.st_mode & 07777);
        told << '\n';
        for (const std::string& line : log.Lines()) told << line << '\n';
        return told.str();
    });
}

TEST(TempRootTest, AFolderAnotherUserControlsGivesWayToOneOfTheRunsOwn) {
    if (!ovra::test::RunningAsRoot()) GTEST_SKIP() << "a mount namespace needs root";
    const std::string stranger = "mode=1777,uid=" + std::to_string(kTempRootStranger);
    struct Case {
        const char* name;
        Machine machine;
        const char* used;     // the folder given; empty: none
        const char* refused;  // a text of the WARNING (ERROR when none is given)
    };
    const Case cases[] = {
        {"/tmp open to all without the sticky bit, TMPDIR unset, as root",
         {"mode=0777", nullptr, "root", nullptr, 0},
         "/dev/shm/root/.KvetAdmin/tmp",
         "The temporary folder /tmp is not used: /tmp (others may write to it without the "
         "sticky bit); /dev/shm/root/.KvetAdmin/tmp is used instead"},
        {"/tmp open to all without the sticky bit, TMPDIR below it, as a user",
         {"mode=0777", "run", "user", nullptr, kTempRootUser},
         "/dev/shm/user/.KvetAdmin/tmp",
         "The temporary folder /tmp/run is not used: /tmp (others may write to it without the "
         "sticky bit); /tmp is not used: /tmp (others may write to it without the sticky bit); "
         "/dev/shm/user/.KvetAdmin/tmp is used instead"},
        {"/tmp another user's, TMPDIR below it, as root",
         {stranger.c_str(), "run", "root", nullptr, 0},
         "/dev/shm/root/.KvetAdmin/tmp",
         "/tmp (it belongs to uid 4253, and only root (uid 0) may own it); "
         "/dev/shm/root/.KvetAdmin/tmp is used instead"},
        {"/tmp another user's, TMPDIR unset, as a user",
         {stranger.c_str(), nullptr, "user", nullptr, kTempRootUser},
         "/dev/shm/user/.KvetAdmin/tmp",
         "/tmp (it belongs to uid 4253, and only root (uid 0) or uid 4254 may own it); "
         "/dev/shm/user/.KvetAdmin/tmp is used instead"},
        {"/tmp sticky, TMPDIR below it, as a user",
         {"mode=1777", "run", "user", nullptr, kTempRootUser},
         "/tmp/run",
         nullptr},
        {"TMPDIR a folder of root's the user may not write, below a sticky /tmp",
         {"mode=1777", "root's", "user", nullptr, kTempRootUser, 0755},
         "/tmp",
         "The temporary folder /tmp/root's is not used: /tmp/root's (this run may not write to "
         "it: Permission denied); /tmp is used instead"},
        {"TMPDIR of root's that an ACL lets another user write (setfacl -m u:4253:rwx), as root",
         {"mode=1777", "run", "root", nullptr, 0, 0755, nullptr,
          "u::rwx,g::r-x,o::r-x,u:4253:rwx,m::rwx"},
         "/tmp",
         "The temporary folder /tmp/run is not used: /tmp/run (an ACL lets uid 4253 write to it "
         "without the sticky bit); /tmp is used instead"},
        {"TMPDIR of root's with a read-only ACL entry beside its group's write, as root",
         {"mode=1777", "run", "root", nullptr, 0, 0775, nullptr,
          "u::rwx,g::rwx,o::r-x,u:4253:r-x,m::rwx"},
         "/tmp/run",
         nullptr},
        {"TMPDIR /tmp/ open to all without the sticky bit, as a user",
         {"mode=0777", "", "user", nullptr, kTempRootUser},
         "/dev/shm/user/.KvetAdmin/tmp",
         "The temporary folder /tmp/ is not used: /tmp (others may write to it without the "
         "sticky bit); /dev/shm/user/.KvetAdmin/tmp is used instead"},
        {"the program folder a link, /tmp open to all",
         {"mode=0777", nullptr, "user", nullptr, kTempRootUser, 01777, ".KvetAdmin"},
         "",
         "/dev/shm/user/.KvetAdmin/tmp is not used: /dev/shm/user/.KvetAdmin (it is a link)"},
        {"the run's own temporary folder a link, /tmp open to all",
         {"mode=0777", nullptr, "user", nullptr, kTempRootUser, 01777, ".KvetAdmin/tmp"},
         "",
         "/dev/shm/user/.KvetAdmin/tmp is not used: /dev/shm/user/.KvetAdmin/tmp (it is a "
         "link)"},
        {"/tmp open to all and the home below a folder open to all",
         {"mode=0777", nullptr, "open/home", "open", kTempRootUser},
         "",
         "No temporary folder can be used: the temporary folder /tmp is not used: /tmp (others "
         "may write to it without the sticky bit); /dev/shm/open/home is not used: "
         "/dev/shm/open (others may write to it without the sticky bit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> told = TempRootOn(c.machine);
        ASSERT_TRUE(told);
        std::istringstream lines(*told);
        std::string used;
        std::string made;
        std::getline(lines, used);
        std::getline(lines, made);
        EXPECT_EQ(used, c.used) << *told;
        // A folder of the run's own: its user's alone.
        if (*c.used != '\0') {
            const bool own = used.find("/.KvetAdmin/") != std::string::npos;
            std::ostringstream mode;
            mode << std::oct << (used == "/tmp" ? 01777 : c.machine.tmpdirMode);
            EXPECT_EQ(made, own ? std::to_string(c.machine.user) + " 700" : "0 " + mode.str())
                << *told;
        }
        if (c.refused != nullptr) {
            EXPECT_NE(told->find(c.refused), std::string::npos) << *told;
        } else {
            EXPECT_EQ(told->find("is not used"), std::string::npos) << *told;
        }
    }
}

}  // namespace
}  // namespace ovra::zenkard
