// A local nginx for the transfer benchmarks and tests: HTTPS with HTTP/2 and HTTP/1.1 on
// 127.0.0.1, on a free port, with a self-signed certificate for "localhost" and 127.0.0.1
// made by `openssl req`, serving the folder Root() as a server that keeps its packages
// compressed does: under "/gzip/" every file goes out as its ".gz" form beside it
// ("gzip_static always"), under "/br/" as its ".br" form ("brotli_static always"), with
// "Content-Encoding" and a length, whatever the request accepts; under "/" as it is. Given
// an upstream origin, it passes every request under "/upstream/" on to it, as a server in
// front of another one does (answers of every status as the upstream gave them).
//
//   ovra::test::TestNginxServer nginx;            // throws when nginx cannot start
//   nginx.Folder().Write("www/doc.br", coded);    // served at https://127.0.0.1:<Port()>/br/doc
//   ovra::test::TestNginxServer front("https://127.0.0.1:8443");  // /upstream/x: its /x
//
// nginx runs in the foreground as one process (no master, no workers of other users), from
// a configuration in a temporary folder; the destructor stops it. It needs Debian's nginx
// and its brotli modules (scripts/install_deps.sh).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "base/files/test_temp_folder.h"
#include "base/process/test_server_fork.h"
#include "communication/async_http/test_server_support.h"

namespace ovra::test {

class TestNginxServer {
public:
    explicit TestNginxServer(std::string upstream = {}) : upstream_(std::move(upstream)) {
        folder_.MakeDir("www");
        folder_.MakeDir("temp");
        WriteTestCertificate(folder_);
        // A port found free may be taken before nginx binds it: then another one.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) Start(FreeLoopbackPort());
        if (pid_ <= 0)
            throw std::runtime_error("nginx did not start: " + folder_.Read("error.log"));
    }
    ~TestNginxServer() { StopTestServer(pid_, SIGTERM); }
    TestNginxServer(const TestNginxServer&) = delete;
    TestNginxServer& operator=(const TestNginxServer&) = delete;

    int Port() const { return port_; }
    const TempFolder& Folder() const { return folder_; }
    boost::filesystem::path Root() const { return folder_ / "www"; }

private:
    void Start(int port) {
        const std::string root = folder_.str();
        std::string config = kConfig;
        const std::string passing =
            upstream_.empty() ? "" : "location /upstream/ { proxy_pass " + upstream_ + "/; }";
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"@ROOT@", root},
                                          {"@PORT@", std::to_string(port)},
                                          {"@UPSTREAM@", passing}}) {
            for (std::size_t at; (at = config.find(name)) != std::string::npos;) {
                config.replace(at, name.size(), value);
            }
        }
        folder_.Write("nginx.conf", config);
        const std::string prefix = root + "/";
        const std::string file = root + "/nginx.conf";
        const std::string errors = root + "/error.log";
        const char* argv[] = {"nginx",      "-p", prefix.c_str(), "-c",
                              file.c_str(), "-e", errors.c_str(), nullptr};
        const pid_t pid = StartTestServer(argv);
        if (pid <= 0) return;
        // Up once it accepts connections; gone when it could not bind or read its set-up.
        for (int wait = 0; wait < 1000; ++wait) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            if (AcceptsOnLoopback(port)) {
                pid_ = pid;
                port_ = port;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        StopTestServer(pid);
    }

    static constexpr const char* kConfig = R"(
load_module /usr/lib/nginx/modules/ngx_http_brotli_filter_module.so;
load_module /usr/lib/nginx/modules/ngx_http_brotli_static_module.so;
daemon off;
master_process off;
worker_processes 1;
pid @ROOT@/nginx.pid;
error_log @ROOT@/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  client_body_temp_path @ROOT@/temp/body;
  proxy_temp_path @ROOT@/temp/proxy;
  fastcgi_temp_path @ROOT@/temp/fastcgi;
  uwsgi_temp_path @ROOT@/temp/uwsgi;
  scgi_temp_path @ROOT@/temp/scgi;
  server {
    listen 127.0.0.1:@PORT@ ssl http2;
    ssl_certificate @ROOT@/cert.pem;
    ssl_certificate_key @ROOT@/key.pem;
    root @ROOT@/www;
    location /gzip/ { alias @ROOT@/www/; gzip_static always; }
    location /br/ { alias @ROOT@/www/; brotli_static always; }
    location /gzip-live/ { alias @ROOT@/www/; gzip on; gzip_comp_level 1; gzip_types *; }
    location /br-live/ { alias @ROOT@/www/; brotli on; brotli_comp_level 1; brotli_types *; }
    @UPSTREAM@
  }
}
)";

    std::string upstream_;
    TempFolder folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace ovra::test
