/*
 * Opens loopback listeners, sends whole replies and runs a server's thread, whose waits end
 * through a pipe that carries no bytes: closing its write end hangs up the read end, which
 * Readable polls beside the socket.
 */
#include "fuzz/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"

namespace ovra::fuzz {

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket", __FILE__, __LINE__);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so bind picks a free one and getsockname reports it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("listen", __FILE__, __LINE__);
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL a closed peer gives an error return, not a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

ServingThread::ServingThread() {
    if (::pipe2(stop_, O_CLOEXEC) != 0) Fail("pipe2", __FILE__, __LINE__);
}

ServingThread::~ServingThread() {
    ::close(stop_[1]);
    // The read end stays open until the join, because the thread may still be polling it.
    if (thread_.joinable()) thread_.join();
    ::close(stop_[0]);
}

void ServingThread::Start(std::function<void()> serve) { thread_ = std::thread(std::move(serve)); }

bool ServingThread::Readable(int fd, int waitMs) const {
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // Poll reports POLLHUP unasked, so the end outweighs waiting data; a hangup or error on `fd`
    // also counts as readable.
    return ::poll(entries, 2, waitMs) > 0 && entries[1].revents == 0 && entries[0].revents != 0;
}

}  // namespace ovra::fuzz
