// Sockets of the targets that play a server on 127.0.0.1 for the client they fuzz.
//
//   int port = 0;
//   ovra::fuzz::Socket listener(ovra::fuzz::ListenOnLoopback(port));
//   ovra::fuzz::SendAll(connection.Fd(), reply);
#pragma once

#include <string>

namespace ovra::fuzz {

// An owned socket, closed with the object.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// A socket listening on 127.0.0.1 at a port the system chose, which goes to `port`; ends
// the run when there is none.
int ListenOnLoopback(int& port);

// Sends all the bytes; false when the connection broke first.
bool SendAll(int fd, const std::string& bytes);

}  // namespace ovra::fuzz
