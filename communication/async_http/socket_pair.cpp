/*
 * Wakes a polling thread through two connected sockets: Signal writes a byte to one end, while
 * HasData and Drain ask how many bytes wait at the other.
 */
#include "communication/async_http/socket_pair.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/text/exception.h"
#include "base/text/process_helpers.h"

namespace ovra::communication {
namespace {

int Pending(int fd) {
    int bytes = 0;
    // A failed query counts as nothing pending, which also ends the loop in Drain.
    if (::ioctl(fd, FIONREAD, &bytes) != 0) return 0;
    return bytes;
}

}  // namespace

SocketPair::SocketPair() {
    int fds[2];
    if (MakeSocketPair(fds) != 0) throw Exception(-1, L"Unable to create local socket pair");
    signalFd_ = fds[0];
    readFd_ = fds[1];
}

SocketPair::~SocketPair() {
    ::close(signalFd_);
    ::close(readFd_);
}

void SocketPair::Signal() {
    const char byte = '1';
    // A byte refused by a full buffer needs no retry: those already pending keep the read end
    // readable.
    [[maybe_unused]] const ssize_t written = ::write(signalFd_, &byte, 1);
}

bool SocketPair::HasData() const { return Pending(readFd_) > 0; }

void SocketPair::Drain() {
    char byte;
    while (Pending(readFd_) > 0) {
        if (::recv(readFd_, &byte, 1, 0) != 1) return;
    }
}

}  // namespace ovra::communication
