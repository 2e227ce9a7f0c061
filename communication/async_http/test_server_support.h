// What the local test servers share: a self-signed certificate for "localhost" and 127.0.0.1
// made by `openssl req`, a free port on 127.0.0.1, one that refuses connections, and whether a
// port there takes connections.
//
//   ovra::test::WriteTestCertificate(folder);   // folder/cert.pem and folder/key.pem
//   const int port = ovra::test::FreeLoopbackPort();
//   const ovra::test::RefusingLoopbackPort refusing;  // refusing.Port() while it lives
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/files/test_temp_folder.h"

namespace ovra::test {

// Throws std::runtime_error when openssl fails.
inline void WriteTestCertificate(const TempFolder& folder) {
    const std::string made =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
        "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        (folder / "key.pem").string() + " -out " + (folder / "cert.pem").string() + " 2>/dev/null";
    if (std::system(made.c_str()) != 0) throw std::runtime_error("openssl req failed");
}

// A loopback port that refuses every connection while this lives: bound and never listened
// on, so that no other program (a test running beside) can take it, as it could take a port
// freed at once.
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        if (port_ == 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("no free port");
        }
    }
    ~RefusingLoopbackPort() { ::close(fd_); }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// A port no one listens on now; another program may take it before the caller binds it.
inline int FreeLoopbackPort() { return RefusingLoopbackPort().Port(); }

inline bool AcceptsOnLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

}  // namespace ovra::test
