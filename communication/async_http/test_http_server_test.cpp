#include "communication/async_http/test_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace ovra::test {
namespace {

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A test program that dies with its server running, its standard error being a pipe as
// under the test runner: the runner must see the end of that pipe, and the server must go.
TEST(TestHttpServerTest, DyingTestLeavesNoServerBehind) {
    int errorPipe[2];
    int infoPipe[2];
    ASSERT_EQ(::pipe2(errorPipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(infoPipe, O_CLOEXEC), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::dup2(errorPipe[1], STDERR_FILENO);
        auto* server = new TestHttpServer();
        const std::string info =
            std::to_string(server->Port()) + " " + server->Folder().str() + "\n";
        if (::write(infoPipe[1], info.data(), info.size()) != static_cast<ssize_t>(info.size())) {
            ::_exit(2);
        }
        ::_exit(1);  // no destructor runs, as when a test crashes
    }
    ::close(errorPipe[1]);
    ::close(infoPipe[1]);
    char info[512] = {};
    ssize_t length = 0;
    for (ssize_t got; (got = ::read(infoPipe[0], info + length, sizeof info - 1 - length)) > 0;) {
        length += got;
    }
    ::close(infoPipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    int port = 0;
    char folder[400] = {};
    ASSERT_EQ(std::sscanf(info, "%d %399s", &port, folder), 2) << info;
    boost::system::error_code ignored;
    boost::filesystem::remove_all(folder, ignored);

    // Every copy of the pipe's writing end closes once the server is gone.
    pollfd end{errorPipe[0], POLLIN, 0};
    char byte;
    bool closed = false;
    while (!closed && ::poll(&end, 1, 20000) == 1) closed = ::read(errorPipe[0], &byte, 1) == 0;
    ::close(errorPipe[0]);
    EXPECT_TRUE(closed) << "the server still holds the test's standard error";
    // The server is killed as the test ends, and goes a moment later.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool accepts = true;
    while (accepts && std::chrono::steady_clock::now() < limit) {
        accepts = Accepts(port);
        if (accepts) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(accepts) << "the server outlived the test";
}

}  // namespace
}  // namespace ovra::test
