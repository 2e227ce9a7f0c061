#include "installer/app/open_in_default_application.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"
#include "installer/app/runner_as_user.h"
#include "installer/app/test_files.h"
#include "installer/app/test_programs.h"

namespace ovra::zenkard {
namespace {

using testing::AsNobody;
using testing::FakePrograms;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempFolder;

// Fake "gio" and "sudo" first on PATH; each writes its own name and its arguments, each
// ended by a NUL, into a FIFO that the test reads (any user may write to it).
class FakeDesktopPrograms {
public:
    FakeDesktopPrograms() : fifo_(folder_.Path() / "arguments") {
        mkfifo(fifo_.c_str(), 0666);
        chmod(fifo_.c_str(), 0666);
        const std::string script =
            "for a in \"${0##*/}\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" + fifo_.string() +
            "'\n";
        programs_.Add("gio", script);
        programs_.Add("sudo", script);
        readFd_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~FakeDesktopPrograms() { close(readFd_); }

    // The words one fake program wrote: its name first. The child is not waited for by the
    // code under test, so this waits for its writing to end (at most 10 s).
    std::vector<std::string> Words() {
        std::string text;
        bool opened = false;
        for (;;) {
            pollfd fd{readFd_, POLLIN, 0};
            const int ready = poll(&fd, 1, 10000);
            // A child of an earlier test may end now: its SIGCHLD interrupts the wait.
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[512];
            const ssize_t n = read(readFd_, buffer, sizeof(buffer));
            if (n > 0) {
                opened = true;
                text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 && opened) {
                break;  // the writer has closed the FIFO
            }
        }
        std::vector<std::string> words;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\0', start)) != std::string::npos;
             start = end + 1) {
            words.push_back(text.substr(start, end - start));
        }
        return words;
    }

private:
    TempFolder folder_;
    boost::filesystem::path fifo_;
    FakePrograms programs_;
    int readFd_ = -1;
};

// The user the runner must pick: the login record's when it names a user other than root,
// else the given value of "USER".
std::string ExpectedUser(const std::string& userVariable) {
    if (const char* login = getlogin()) {
        if (const passwd* entry = getpwnam(login); entry && entry->pw_uid != 0) return login;
    }
    return userVariable;
}

const std::string kAddress = "https://example.org/a b?c='d'&e=\"f\";$(g) `h`";

TEST(RunnerAsUserTest, RunsTheProgramThroughSudoAsTheDesktopUser) {
    FakeDesktopPrograms programs;
    ScopedEnv user("USER", std::string("nobody"));
    RunnerAsUserLinux runner("gio", {L"open", L"https://example.org/x y"});
    EXPECT_TRUE(runner.Run());
    EXPECT_EQ(programs.Words(),
              (std::vector<std::string>{"sudo", "--non-interactive", "-u", ExpectedUser("nobody"),
                                        "gio", "open", "https://example.org/x y"}));
}

// Without a desktop user other than root nothing runs, least of all as root.
TEST(RunnerAsUserTest, NoDesktopUserRunsNothing) {
    if (getlogin()) GTEST_SKIP() << "this session has a login record";
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("root"), std::optional<std::string>("#0"),
          std::optional<std::string>("no-such-user-here")}) {
        ScopedEnv user("USER", value);
        EXPECT_FALSE(FindDesktopUser()) << value.value_or("(unset)");
        LogCapture capture;
        RunnerAsUserLinux runner("gio", {L"open", L"x"});
        EXPECT_FALSE(runner.Run());
        EXPECT_TRUE(
            capture.Has("WARNING <RunnerAsUserLinux::Run> No desktop user other than "
                        "root is known, gio is not run"));
    }
}

TEST(RunnerAsUserTest, AMissingSudoIsNoError) {
    ScopedEnv user("USER", std::string("nobody"));
    ScopedEnv path("PATH", std::string("/nonexistent"));
    RunnerAsUserLinux runner("gio", {L"open", L"x"});
    EXPECT_FALSE(runner.Run());
}

// The address reaches gio as one argument, unchanged but for invalid UTF-8, which
// becomes ".".
TEST(OpenInDefaultApplicationTest, AsRootThroughSudo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    FakeDesktopPrograms programs;
    ScopedEnv user("USER", std::string("nobody"));
    OpenInDefaultApplication(kAddress + "\xff");
    EXPECT_EQ(programs.Words(),
              (std::vector<std::string>{"sudo", "--non-interactive", "-u", ExpectedUser("nobody"),
                                        "gio", "open", kAddress + "."}));
}

TEST(OpenInDefaultApplicationTest, AsANormalUserGioItself) {
    FakeDesktopPrograms programs;
    const auto open = [] {
        OpenInDefaultApplication(kAddress + "\xff");
        return true;
    };
    if (geteuid() == 0) {
        EXPECT_TRUE(AsNobody(open));
    } else {
        open();
    }
    EXPECT_EQ(programs.Words(), (std::vector<std::string>{"gio", "open", kAddress + "."}));
}

}  // namespace
}  // namespace ovra::zenkard
