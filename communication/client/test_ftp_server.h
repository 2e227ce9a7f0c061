// A local FTP server for the FTP client's tests: pyftpdlib on 127.0.0.1, on a control port
// and passive ports the system chose, started by the constructor and stopped by the
// destructor. One user, "bob" with kPassword, may do everything in Root(). With TLS the
// server also speaks FTPS (explicit, optional) with a certificate for "localhost" and
// 127.0.0.1 signed by an authority made at run time, whose certificate is CaFile(). With
// `withholdQuit` it never answers QUIT and keeps the connection open.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/files/test_temp_folder.h"
#include "base/process/test_server_fork.h"

namespace ovra::test {

class TestFtpServer {
public:
    // The user name and password go unquoted into a shell command line, so they must hold no
    // spaces or shell characters.
    static constexpr const char* kUser = "bob";
    static constexpr const char* kPassword = "pw-Zq81-secret";

    // Returns only after the script has printed its port, which it does once its socket is bound,
    // so a client may connect as soon as the object exists.
    explicit TestFtpServer(bool tls, bool withholdQuit = false) {
        folder_.Write("server.py", kScript);
        // The served root is a subfolder, which keeps the script and the private keys beside it
        // out of the user's sight.
        boost::filesystem::create_directories(folder_ / "root");
        // The system interpreter has pyftpdlib; a user-level shim may not.
        const char* python =
            ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        // The order matches the script's sys.argv[1:5]: root, user, password, quit mode. With TLS
        // the certificate and the key follow as argv[5] and argv[6], and the resulting length of 7
        // is what selects the TLS handler.
        std::string command = std::string(python) + " -u " + (folder_ / "server.py").string() +
                              " " + Root() + " " + kUser + " " + kPassword +
                              (withholdQuit ? " withhold-quit" : " answer-quit");
        if (tls) {
            MakeCertificates();
            command += " " + (folder_ / "cert.pem").string() + " " + (folder_ / "key.pem").string();
        }
        // With exec the interpreter takes over the shell's process, so stopping that process stops
        // the server and leaves no orphan behind a dead shell.
        const std::string shell = "exec " + command;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
        pid_ = StartTestServer(argv, fds[1]);
        ::close(fds[1]);
        // This process closed its own write end above, so a server that dies before printing gives
        // end of file here and not an endless wait.
        FILE* out = ::fdopen(fds[0], "r");
        const bool started = out && std::fscanf(out, "%d", &port_) == 1;
        if (out) std::fclose(out);
        // A constructor that throws gets no destructor call, so the process has to be stopped
        // here.
        if (!started) {
            Kill();
            throw std::runtime_error("the FTP server did not start");
        }
    }
    ~TestFtpServer() { Kill(); }
    TestFtpServer(const TestFtpServer&) = delete;
    TestFtpServer& operator=(const TestFtpServer&) = delete;

    int Port() const { return port_; }
    // The folder the user sees as "/".
    std::string Root() const { return (folder_ / "root").string(); }
    std::string CaFile() const { return (folder_ / "ca.pem").string(); }
    // "<scheme>://127.0.0.1:<port><path>".
    std::wstring Url(const wchar_t* scheme, const std::wstring& path) const {
        return std::wstring(scheme) + L"://127.0.0.1:" + std::to_wstring(port_) + path;
    }

private:
    // Runs three openssl commands: a self-signed authority, then a key and a signing request for
    // the server, then the authority's signature on that request. It must finish before the server
    // starts, because the script loads the certificate and key at startup.
    void MakeCertificates() const {
        const std::string dir = folder_.str() + "/";
        // The names go in through an extension file at the signing step. Url() uses the numeric
        // address, so a client that checks the host needs the IP entry.
        folder_.Write("san.cnf", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        // Without -nodes openssl would ask for a passphrase to encrypt each key.
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        const std::string made =
            "openssl req -x509 " + key + "-days 2 -subj /CN=OvraTestCA -keyout " + dir +
            "ca.key -out " + dir + "ca.pem 2>/dev/null && openssl req " + key +
            "-subj /CN=localhost -keyout " + dir + "key.pem -out " + dir +
            "cert.csr 2>/dev/null && openssl x509 -req -days 2 -in " + dir + "cert.csr -CA " + dir +
            "ca.pem -CAkey " + dir + "ca.key -CAcreateserial -extfile " + dir + "san.cnf -out " +
            dir + "cert.pem 2>/dev/null";
        // The commands are joined by &&, so a failure in any of them skips the rest and gives a
        // nonzero status.
        if (std::system(made.c_str()) != 0) throw std::runtime_error("openssl failed");
    }
    // Resetting the pid keeps no stale number that the system could give to another process.
    void Kill() {
        StopTestServer(pid_);
        pid_ = -1;
    }

    // Binding to port 0 lets the system choose, and getsockname tells which port it was. That
    // number is the only thing the script prints, since the constructor closes its end of the pipe
    // after reading it. The handler's settings are all in place before the server is created.
    static constexpr const char* kScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer
log = logging.getLogger("pyftpdlib")
log.addHandler(logging.NullHandler())
log.setLevel(logging.CRITICAL)
root, user, password, quit = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
if len(sys.argv) > 6:
    # libcurl secures a data connection as soon as it is made, before the transfer command;
    # pyftpdlib would take those early bytes for a hang-up and close it.
    class DataHandler(TLS_DTPHandler):
        def readable(self):
            return True if self._ssl_accepting else super().readable()
    class Handler(TLS_FTPHandler):
        dtp_handler = DataHandler
        certfile = sys.argv[5]
        keyfile = sys.argv[6]
    # TLS 1.2: a TLS 1.3 server sends its session tickets after the handshake, which an
    # uploading client never reads; its close then resets the connection and the server
    # loses the last bytes of the file.
    from OpenSSL import SSL
    Handler.ssl_context = Handler.get_ssl_context()
    Handler.ssl_context.set_options(SSL.OP_NO_TLSv1_3)
    Handler.ssl_context.set_session_id(b"ovra-ftp-test")
else:
    class Handler(FTPHandler):
        pass
if quit == "withhold-quit":
    Handler.ftp_QUIT = lambda self, line: None
Handler.authorizer = authorizer
# A refused login is answered at once instead of after the usual pause.
Handler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

    // The destructor body stops the server before the members are destroyed, so the folder
    // outlives the process that uses it.
    TempFolder folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace ovra::test
