#include "installer/app/open_in_default_application.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "installer/app/test_files.h"

namespace ovra::zenkard {
namespace {

using testing::TempFolder;

// Puts fake "gio" and "sudo" programs first on PATH; each writes its arguments, one per
// line, into a FIFO that the test reads.
class FakeDesktopPrograms {
public:
    FakeDesktopPrograms() : fifo_(folder_.Path() / "arguments") {
        mkfifo(fifo_.c_str(), 0600);
        const std::string script =
            "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + fifo_.string() + "'\n";
        for (const char* name : {"gio", "sudo"}) {
            const auto program = folder_.Write(name, script);
            chmod(program.c_str(), 0700);
        }
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (folder_.Path().string() + ":" + savedPath_).c_str(), 1);
        readFd_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~FakeDesktopPrograms() {
        setenv("PATH", savedPath_.c_str(), 1);
        close(readFd_);
    }

    // The lines one fake program wrote: its own path first. Empty after 10 s without one.
    std::vector<std::string> Arguments() {
        std::string text;
        for (;;) {
            pollfd fd{readFd_, POLLIN, 0};
            if (poll(&fd, 1, 10000) <= 0) break;
            char buffer[512];
            const ssize_t n = read(readFd_, buffer, sizeof(buffer));
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        if (!lines.empty()) lines[0] = boost::filesystem::path(lines[0]).filename().string();
        return lines;
    }

private:
    TempFolder folder_;
    boost::filesystem::path fifo_;
    std::string savedPath_;
    int readFd_ = -1;
};

TEST(OpenInDefaultApplicationTest, TheAddressReachesGioAsOneArgument) {
    FakeDesktopPrograms programs;
    const char* user = std::getenv("USER");
    const std::string savedUser = user ? user : "";
    setenv("USER", "desk user", 1);
    const std::string address = "https://example.org/a b?c='d'&e=\"f\";$(g)";
    OpenInDefaultApplication(address + "\xff");
    const std::vector<std::string> arguments = programs.Arguments();
    std::vector<std::string> expected;
    if (geteuid() == 0) {
        const char* login = getlogin();
        expected = {"sudo", "--non-interactive", "-u", login ? login : "desk user", "gio"};
    } else {
        expected = {"gio"};
    }
    expected.push_back("open");
    expected.push_back(address + ".");  // invalid UTF-8 becomes "."
    EXPECT_EQ(arguments, expected);
    if (user) {
        setenv("USER", savedUser.c_str(), 1);
    } else {
        unsetenv("USER");
    }
}

}  // namespace
}  // namespace ovra::zenkard
