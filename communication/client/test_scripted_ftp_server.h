// A scripted FTP server for faults a real server does not make: it accepts any login, refuses
// EPSV, names a chosen address in its PASV answer, and announces chosen sizes (the SIZE
// answer, the "(N bytes)" of its 150 reply) whatever the file holds. Every file it sends is
// `length` bytes of one letter: "C" when the client's data connection came to the control
// connection's address (127.0.0.1), "P" when it came to the address of the PASV answer.
// Python on 127.0.0.1, on ports the system chose, started by the constructor and stopped by
// the destructor.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/files/test_temp_folder.h"
#include "base/process/test_server_fork.h"

namespace ovra::test {

class ScriptedFtpServer {
public:
    // `pasvAddress`: a loopback address for the PASV answer; `sizeAnswer`: what SIZE answers
    // (empty: SIZE is refused); `announced`: the byte count of the 150 reply (empty: none).
    ScriptedFtpServer(const std::string& pasvAddress, const std::string& sizeAnswer,
                      const std::string& announced, std::size_t length) {
        folder_.Write("server.py", kScript);
        const char* python =
            ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        const std::string shell = "exec " + std::string(python) + " -u " +
                                  (folder_ / "server.py").string() + " " + pasvAddress + " '" +
                                  (sizeAnswer.empty() ? "-" : sizeAnswer) + "' '" +
                                  (announced.empty() ? "-" : announced) + "' " +
                                  std::to_string(length);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
        pid_ = StartTestServer(argv, fds[1]);
        ::close(fds[1]);
        FILE* out = ::fdopen(fds[0], "r");
        const bool started = out && std::fscanf(out, "%d", &port_) == 1;
        if (out) std::fclose(out);
        if (!started) {
            StopTestServer(pid_);
            throw std::runtime_error("the scripted FTP server did not start");
        }
    }
    ~ScriptedFtpServer() { StopTestServer(pid_); }
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    // "ftp://127.0.0.1:<port><path>".
    std::wstring Url(const std::wstring& path) const {
        return L"ftp://127.0.0.1:" + std::to_wstring(port_) + path;
    }

private:
    static constexpr const char* kScript = R"py(
import select, socket, sys, threading
pasv, size, announced, length = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def listeners():
    # One port on both addresses, so that only the address tells them apart.
    while True:
        here = socket.socket()
        here.bind(("127.0.0.1", 0))
        port = here.getsockname()[1]
        if pasv == "127.0.0.1":
            here.listen(1)
            return [(here, b"C")], port
        there = socket.socket()
        try:
            there.bind((pasv, port))
        except OSError:
            here.close()
            there.close()
            continue
        here.listen(1)
        there.listen(1)
        return [(here, b"C"), (there, b"P")], port
def send_file(data):
    ready, _, _ = select.select([s for s, _ in data], [], [], 60)
    for s, mark in data:
        if s in ready:
            connection, _ = s.accept()
            connection.sendall(mark * length)
            connection.close()
            return True
    return False
def session(conn):
    lines = conn.makefile("rb")
    def say(line):
        conn.sendall(line.encode() + b"\r\n")
    say("220 scripted")
    data = []
    while True:
        line = lines.readline()
        if not line:
            return
        verb = line.decode("latin-1").strip().split(" ", 1)[0].upper()
        if verb == "USER":
            say("331 password")
        elif verb == "PASS":
            say("230 in")
        elif verb == "PWD":
            say('257 "/"')
        elif verb == "CWD":
            say("250 ok")
        elif verb == "TYPE":
            say("200 ok")
        elif verb == "PASV":
            for s, _ in data:
                s.close()
            data, port = listeners()
            say("227 Entering Passive Mode (%s,%d,%d)" %
                (pasv.replace(".", ","), port >> 8, port & 255))
        elif verb == "SIZE":
            say("502 no SIZE here" if size == "-" else "213 " + size)
        elif verb == "RETR":
            say("150 sending" + ("" if announced == "-" else " (%s bytes)" % announced))
            sent = send_file(data)
            for s, _ in data:
                s.close()
            data = []
            say("226 done" if sent else "425 no data connection")
        elif verb == "QUIT":
            say("221 bye")
            conn.close()
            return
        else:
            say("502 not here")
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    connection, _ = server.accept()
    threading.Thread(target=session, args=(connection,), daemon=True).start()
)py";

    TempFolder folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace ovra::test
