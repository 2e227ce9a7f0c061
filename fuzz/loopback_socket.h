// Sockets of the targets that play a server on 127.0.0.1 for the client they fuzz.
//
//   int port = 0;
//   ovra::fuzz::Socket listener(ovra::fuzz::ListenOnLoopback(port));
//   ovra::fuzz::SendAll(connection.Fd(), reply);
//   ovra::fuzz::ServingThread serving;   // the server's last member
//   serving.Start([this] { while (serving.Readable(listener.Fd(), -1)) ...; });
#pragma once

#include <functional>
#include <string>
#include <thread>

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

// The thread a server serves on, told to end when the object goes: from then on Readable
// answers false, so that the thread leaves any wait and ends. Declared as the last member
// of its server, it is joined before the server's other members go.
class ServingThread {
public:
    ServingThread();
    ~ServingThread();
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    void Start(std::function<void()> serve);
    // Whether `fd` has something to read within `waitMs` (-1: any time) before the end.
    bool Readable(int fd, int waitMs) const;

private:
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace ovra::fuzz
