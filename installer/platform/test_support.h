// Test helpers of the platform services: an X server of our own (Xvfb) and a listening
// local socket that passes for a Wayland display.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/process/test_server_fork.h"
#include "installer/app/test_programs.h"

namespace ovra::zenkard::testing {

// An Xvfb server on a free display number, ready when the constructor returns (Xvfb writes
// its display number to a pipe once it accepts connections). Display() is empty when Xvfb
// could not be started. -noreset: by default the server resets when its last client leaves,
// and a connection made during that reset fails, so a program that connects twice could
// find no display the second time.
class XvfbServer {
public:
    explicit XvfbServer(const char* screen = "1280x1024x24") {
        // Only the writing end reaches Xvfb.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        if (::fcntl(fds[1], F_SETFD, 0) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(),  "-noreset", "-screen",
                              "0",    screen,       "-nolisten", "tcp",      nullptr};
        // SIGTERM: Xvfb then removes its lock file and socket.
        pid_ = ovra::test::StartTestServer(argv, -1, SIGTERM);
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return display_; }

    // Ends the server (and every client's connection) and waits until it is gone.
    void Stop() {
        ovra::test::StopTestServer(pid_, SIGTERM);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A listening local socket: enough for a Wayland client library to connect.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 4) != 0) {
            ok_ = false;
        }
    }
    ~ListeningSocket() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    bool Ok() const { return ok_; }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = true;
};

}  // namespace ovra::zenkard::testing
