// What an HTTP server answers, raw, to the client: status lines and header lines of any
// bytes, and the answers a range download meets on its attempts. A server on 127.0.0.1
// gives the k-th connection the k-th answer of the input (the usual 500 after the last)
// and closes it. The client ends each request with a status, keeps every header it
// reports findable under its name, and a download leaves the client's own "Range" header as
// it was and never delivers more bytes than the answers carried.
//
// Input: one byte choosing the downloaded range (low two bits: from; bits 2 and 3: to) and
// the retries (bits 4 and 5), then the answers separated by NUL bytes.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/http/http_headers.h"
#include "communication/client/byte_range.h"
#include "communication/client/http_client.h"
#include "communication/client/range_download.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/loopback_socket.h"

namespace {

using namespace ovra;
using namespace ovra::communication;
using fuzz::Socket;

// How long the server waits for the rest of a request.
constexpr int kIdleMs = 200;
const char kUsual[] = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";

class Server {
public:
    explicit Server(std::vector<std::string> answers)
        : listener_(fuzz::ListenOnLoopback(port_)), answers_(std::move(answers)) {
        serving_.Start([this] { Serve(); });
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Port() const { return port_; }
    // The next connection gets the first answer again.
    void Restart() { next_ = 0; }

private:
    // Reads the request up to its blank line, so that closing loses no answer byte.
    void ReadRequest(int fd) const {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && serving_.Readable(fd, kIdleMs)) {
            char block[1024];
            const ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) return;
            request.append(block, static_cast<std::size_t>(n));
        }
    }

    void Serve() {
        while (serving_.Readable(listener_.Fd(), -1)) {
            const Socket connection(::accept4(listener_.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
            const int fd = connection.Fd();
            if (fd < 0) continue;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ReadRequest(fd);
            const std::size_t k = next_++;
            fuzz::SendAll(fd, k < answers_.size() ? answers_[k] : std::string(kUsual));
            ::shutdown(fd, SHUT_WR);
        }
    }

    int port_ = 0;
    Socket listener_;
    std::vector<std::string> answers_;
    std::atomic<std::size_t> next_{0};
    fuzz::ServingThread serving_;
};

std::unique_ptr<HTTPClient> Client() {
    auto client = std::make_unique<HTTPClient>(L"fuzz");
    client->RequestSettings().timeout = 5000;
    client->RequestSettings().SetDisableAutoRedirect();
    return client;
}

void CheckHeaders(const HTTPClient& client) {
    const HttpHeaders& headers = client.ResponseHeaders();
    for (unsigned long i = 0; i < headers.Count(); ++i) {
        OVRA_FUZZ_CHECK(headers.IsSet(headers.GetName(i)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        // Every request goes to the server here, never through a proxy.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::unsetenv(name);
        }
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const int64_t froms[] = {0, 5, -1, 0};
    const int64_t tos[] = {-1, 9, 20, -1};
    const int64_t from = froms[data[0] & 3];
    int64_t to = tos[(data[0] >> 2) & 3];
    if (from == -1 && to == -1) to = 20;
    const int retries = (data[0] >> 4) & 3;
    std::vector<std::string> answers = fuzz::Split(data + 1, size - 1, 4);
    std::size_t carried = 0;
    for (const std::string& answer : answers) carried += answer.size();

    Server server(answers);
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/file";

    auto client = Client();
    std::ostringstream body;
    (void)client->Get(url, body);
    CheckHeaders(*client);
    OVRA_FUZZ_CHECK(body.str().size() <= answers[0].size());

    server.Restart();
    HttpHeaders own;
    own.Add(L"Range", L"bytes=1-2");
    own.Add(L"X-Own", L"kept");
    client->SetHeaders(own);
    std::ostringstream download;
    (void)DownloadStream(*client, url, download, nullptr, from, to, 0, retries, 0, nullptr);
    CheckHeaders(*client);
    OVRA_FUZZ_CHECK(client->Headers().Count() == 2);
    OVRA_FUZZ_CHECK(RangeOf(client->Headers()) == (ByteRange{1, 2}));
    OVRA_FUZZ_CHECK(download.str().size() <= carried);
    return 0;
}
