// Transfers over HTTP/2 (nghttpd serving files over TLS on 127.0.0.1): whole bodies, bodies
// read slowly in chunks (pausing a stream of a multiplexed connection), and several requests
// on one connection at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/config/config_test_support.h"
#include "base/files/test_temp_folder.h"
#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/test_server_support.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::Body;

// nghttpd on a port the system chose, serving the files of a temporary folder.
class Http2Server {
public:
    explicit Http2Server(const std::string& body) {
        folder_.Write("htdocs/body.bin", body);
        ovra::test::WriteTestCertificate(folder_);
        port_ = ovra::test::FreeLoopbackPort();
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string port = std::to_string(port_);
            const std::string htdocs = (folder_ / "htdocs").string();
            const std::string key = (folder_ / "key.pem").string();
            const std::string cert = (folder_ / "cert.pem").string();
            ::execlp("nghttpd", "nghttpd", "-d", htdocs.c_str(), "--address=127.0.0.1",
                     port.c_str(), key.c_str(), cert.c_str(), nullptr);
            ::_exit(127);
        }
        WaitUntilListening();
    }
    ~Http2Server() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    std::wstring Url(const wchar_t* path) const {
        return L"https://127.0.0.1:" + std::to_wstring(port_) + path;
    }

private:
    void WaitUntilListening() const {
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) throw std::runtime_error("no nghttpd");
            if (ovra::test::AcceptsOnLoopback(port_)) return;
            std::this_thread::yield();
        }
    }

    ovra::test::TempFolder folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(ClientHttp2Test, BodiesArriveWholeOverOneMultiplexedConnection) {
    testing::ResetStore();
    if (std::system("command -v nghttpd >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nghttpd is not installed (scripts/install_deps.sh installs it)";
    }
    const std::string expected = test::Pattern(6 * 1024 * 1024 + 3);
    Http2Server server(expected);
    Client client(RequestProcessor(L"Http2"), L"ovra-test");

    Response whole = Await(client.Get(test::MakeRequest(server.Url(L"/body.bin")), 0));
    ASSERT_EQ(whole.status, HttpStatus::Ok) << test::Narrow(whole.errorText);
    EXPECT_TRUE(Body(whole) == expected);
    // An HTTP/2 status line carries no reason phrase.
    EXPECT_EQ(whole.reasonPhrase, std::optional<std::wstring>(L""));

    // Small chunks read one by one pause and resume the stream many times.
    Settings settings = test::TrustingSettings();
    settings.responseMaxChunkSize = 64 * 1024;
    settings.responseMinChunkSize = 1;
    std::vector<Future<Response>> futures;
    for (int i = 0; i < 6; ++i) {
        auto request = test::MakeRequest(server.Url(L"/body.bin"));
        request->SetSettings(settings);
        futures.push_back(client.Get(std::move(request), BODY_DATA));
    }
    for (Future<Response>& future : futures) {
        Response response = Await(std::move(future));
        ASSERT_EQ(response.status, HttpStatus::Ok) << test::Narrow(response.errorText);
        ASSERT_NE(response.body, nullptr);
        EXPECT_TRUE(BodyData::FetchFullBody(*response.body) == expected);
    }
}

}  // namespace
}  // namespace ovra::communication::async_http
