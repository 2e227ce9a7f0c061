// A local HTTP or HTTPS server for the transfer tests: Python's http.server on 127.0.0.1, on a
// port the system chose, started by the constructor and stopped by the destructor. HTTPS
// uses a self-signed certificate for "localhost" and 127.0.0.1 made by `openssl req` in a
// temporary folder.
//
// Paths: "/stall" sends headers and the first 1000 of 100000 bytes, then nothing; "/silent"
// never answers; any other path answers 200 with the request's headers, one "Name: value"
// line each, as its body.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/files/test_temp_folder.h"

namespace ovra::test {

class TestHttpServer {
public:
    explicit TestHttpServer(bool https = false) {
        folder_.Write("server.py", kScript);
        // The system interpreter starts faster than a user-level shim.
        const char* python =
            ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::string command = std::string(python) + " -u " + (folder_ / "server.py").string();
        if (https) {
            const std::string made =
                "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                "/CN=localhost -addext "
                "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                (folder_ / "key.pem").string() + " -out " + (folder_ / "cert.pem").string() +
                " 2>/dev/null";
            if (std::system(made.c_str()) != 0) throw std::runtime_error("openssl req failed");
            command += " " + (folder_ / "cert.pem").string() + " " + (folder_ / "key.pem").string();
        }
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        FILE* out = ::fdopen(fds[0], "r");
        if (!out || std::fscanf(out, "%d", &port_) != 1) throw std::runtime_error("no port");
        std::fclose(out);
    }
    ~TestHttpServer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return port_; }
    const TempFolder& Folder() const { return folder_; }

private:
    static constexpr const char* kScript = R"(
import http.server, ssl, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path.startswith("/stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            time.sleep(60)
            return
        if self.path.startswith("/silent"):
            time.sleep(60)
            return
        body = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_POST = do_GET
class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

    TempFolder folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace ovra::test
