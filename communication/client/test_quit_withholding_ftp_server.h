// A loopback FTP server that never answers QUIT, for the tests of closing FTP connections: a
// Python script on 127.0.0.1 at a port the system chose, started by the constructor and
// stopped by the destructor. It takes any login and serves one file of kFileSize bytes at
// FileUrl(); with `withholdEnd` it does not confirm the end of a download either. It announces
// every QUIT it receives, so that a test can act while the client waits for the answer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/process/test_server_fork.h"

namespace ovra::test {

class QuitWithholdingFtpServer {
public:
    static constexpr std::size_t kFileSize = 1000;

    explicit QuitWithholdingFtpServer(bool withholdEnd) {
        // The script goes on the command line: no file of it stays behind when a test ends
        // without destructors (a death test's child).
        const char* python =
            ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const char* argv[] = {python, "-u", "-c", kScript, withholdEnd ? "end" : "answer",
                              nullptr};
        pid_ = StartTestServer(argv, fds[1]);
        ::close(fds[1]);
        events_ = fds[0];
        std::string line;
        if (!NextLine(std::chrono::seconds(60), line) || (port_ = std::atoi(line.c_str())) <= 0) {
            Stop();
            throw std::runtime_error("the FTP server did not start");
        }
    }
    ~QuitWithholdingFtpServer() { Stop(); }
    QuitWithholdingFtpServer(const QuitWithholdingFtpServer&) = delete;
    QuitWithholdingFtpServer& operator=(const QuitWithholdingFtpServer&) = delete;

    std::wstring FileUrl() const {
        return L"ftp://127.0.0.1:" + std::to_wstring(port_) + L"/file.bin";
    }

    // Whether a QUIT came within the limit.
    bool AwaitQuit(std::chrono::seconds limit) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (NextLine(std::chrono::duration_cast<std::chrono::seconds>(
                            deadline - std::chrono::steady_clock::now()),
                        line)) {
            if (line == "quit") return true;
        }
        return false;
    }

private:
    // The next line the server wrote, waiting at most `limit`.
    bool NextLine(std::chrono::seconds limit, std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{events_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[256];
            const ssize_t got = ::read(events_, bytes, sizeof bytes);
            if (got <= 0) return false;
            buffer_.append(bytes, static_cast<std::size_t>(got));
        }
    }

    void Stop() {
        StopTestServer(pid_);
        pid_ = -1;
        if (events_ >= 0) ::close(events_);
        events_ = -1;
    }

    static constexpr const char* kScript = R"py(
import socket, sys, threading
withhold_end = sys.argv[1] == "end"
data = bytes(i % 251 for i in range(1000))
lock = threading.Lock()

def announce(text):
    with lock:
        print(text, flush=True)

def serve(control):
    replies = {"USER": "331 password please", "PASS": "230 logged in", "PWD": '257 "/"',
               "CWD": "250 here", "TYPE": "200 type set", "SIZE": "213 %d" % len(data)}
    passive = None
    try:
        control.sendall(b"220 ready\r\n")
        for raw in control.makefile("rb"):
            command = raw.decode("latin-1").strip().partition(" ")[0].upper()
            reply = replies.get(command, "502 not here")
            if command == "EPSV":
                passive = socket.socket()
                passive.bind(("127.0.0.1", 0))
                passive.listen(1)
                reply = "229 passive (|||%d|)" % passive.getsockname()[1]
            elif command == "RETR":
                control.sendall(b"150 sending\r\n")
                channel = passive.accept()[0]
                channel.sendall(data)
                channel.close()
                passive.close()
                reply = None if withhold_end else "226 sent"
            elif command == "QUIT":
                announce("quit")
                reply = None
            if reply:
                control.sendall((reply + "\r\n").encode())
    except OSError:
        pass
    control.close()

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
)py";

    std::string buffer_;
    int events_ = -1;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace ovra::test
