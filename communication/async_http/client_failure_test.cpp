// Transfers that go wrong: cut bodies, sinks that cannot take the body, servers that stop
// sending, and callers that cancel. None of them may ever look like a complete response.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/config/config.h"
#include "base/config/config_test_support.h"
#include "base/text/exception.h"
#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::Body;
using test::HttpsUrl;
using test::HttpUrl;
using test::MakeRequest;
using test::Narrow;

bool IsFailure(HttpStatus status) {
    return status == HttpStatus::PartialFile || status == HttpStatus::ReceiveFailed ||
           status == HttpStatus::TransportError;
}

// Reads the whole body the way the caller of each mode does; false when the reading side
// saw the failure (an exception, or a chunk marked failed).
bool ReadsWhole(Response& response, RequestOptions options, std::size_t* size) {
    try {
        if (options & BODY_DATA) {
            *size = BodyData::FetchFullBody(*response.body).size();
            return true;
        }
        std::string body((std::istreambuf_iterator<char>(response.Data())),
                         std::istreambuf_iterator<char>());
        *size = body.size();
        return !response.Data().bad();
    } catch (...) {
        return false;
    }
}

class ClientFailureTest : public ::testing::Test {
protected:
    void TearDown() override { testing::ResetStore(); }
    Client client_{L"ovra-test"};
};

TEST_F(ClientFailureTest, CutBodyIsNeverDeliveredAsComplete) {
    struct Case {
        const wchar_t* path;
        bool https;
    };
    const Case cases[] = {
        {L"/short?n=200000", false},  // fewer bytes than Content-Length, then closed
        {L"/drop?n=200000", false},   // chunked body cut by the connection closing
        {L"/short?n=200000", true},
        {L"/drop?n=200000", true},
    };
    for (const Case& c : cases) {
        for (RequestOptions options : {RequestOptions(0), SHARED_STREAM, BODY_DATA}) {
            SCOPED_TRACE(Narrow(c.path) + (c.https ? " https" : " http") + " options " +
                         std::to_string(options));
            const std::wstring url = c.https ? HttpsUrl(c.path) : HttpUrl(c.path);
            Response response = Await(client_.Get(MakeRequest(url), options));
            if (options == 0) {
                // Delivered at the end: the status tells the failure.
                EXPECT_TRUE(IsFailure(response.status)) << static_cast<int>(response.status);
                EXPECT_FALSE(response.errorText.empty());
                EXPECT_EQ(Body(response).size(), 100000u);  // the bytes that did arrive
            } else {
                // Delivered early: the reading side sees the failure.
                std::size_t size = 0;
                EXPECT_FALSE(ReadsWhole(response, options, &size)) << size << " bytes read";
            }
        }
    }
}

// libcurl reports its limits on response headers as running out of memory or as a failed
// receive; the text says what the server did, the status stays.
TEST_F(ClientFailureTest, ResponseHeadersPastTheLimitsAreNamedForWhatTheServerDid) {
    const std::string received = curl_easy_strerror(CURLE_RECV_ERROR);
    struct Case {
        const wchar_t* path;
        HttpStatus status;
        std::wstring text;
    };
    const Case cases[] = {
        {L"/longheader?n=200000", HttpStatus::TransportError, L"A response header is too long"},
        {L"/endless", HttpStatus::ReceiveFailed, L"Too many response headers"},
        // A connection reset among a few headers is no limit: libcurl's text stays.
        {L"/headreset", HttpStatus::ReceiveFailed, std::wstring(received.begin(), received.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        Response response = Await(client_.Get(MakeRequest(HttpUrl(c.path)), 0));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(Narrow(response.errorText), Narrow(c.text));
    }
}

TEST_F(ClientFailureTest, SinkThatCannotTakeTheBodyFailsTheRequest) {
    // A full disk: every write to /dev/full fails.
    auto full = std::make_unique<std::fstream>("/dev/full", std::ios::out | std::ios::binary);
    ASSERT_TRUE(full->is_open());
    Response response =
        Await(client_.Get(MakeRequest(HttpUrl(L"/bytes?n=300000")), std::move(full), 0));
    EXPECT_EQ(response.status, HttpStatus::TransportError);
    EXPECT_FALSE(response.errorText.empty());
}

TEST_F(ClientFailureTest, BodyDataReaderThatGoesAwayEndsTheTransfer) {
    Settings settings = test::TrustingSettings();
    settings.responseMaxChunkSize = 64 * 1024;
    settings.responseMinChunkSize = 1;
    auto client = std::make_unique<Client>(RequestProcessor(L"ReaderGone"), L"ovra-test");
    auto request = MakeRequest(HttpUrl(L"/bytes?n=50000000"));
    request->SetSettings(settings);
    Response response = Await(client->Get(std::move(request), BODY_DATA));
    ASSERT_NE(response.body, nullptr);
    response.body.reset();
    // The last handle of the processor joins its worker once its transfers have ended: a
    // transfer left paused for a reader that is gone would hang here.
    client.reset();
}

TEST_F(ClientFailureTest, WaitingIsBoundedByDefaultsWhenTheCallerSetsNoLimit) {
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout", L"300");
    for (const wchar_t* path : {L"/silent", L"/stall"}) {
        SCOPED_TRACE(Narrow(path));
        auto request = std::make_unique<Request>(HttpUrl(path));  // no limits of its own
        request->SetSettings(Settings());
        Response response = Await(client_.Get(std::move(request), 0));
        EXPECT_EQ(response.status, HttpStatus::Timeout);
        EXPECT_FALSE(response.errorText.empty());
    }
}

TEST_F(ClientFailureTest, FirstByteLimitIsCheckedAtItsOwnDeadline) {
    Client client(RequestProcessor(L"FirstByteLimit"), L"ovra-test");
    // The connection is open already: libcurl has no timer of its own for the next request,
    // so only the limit can wake the loop before the answer comes.
    ASSERT_EQ(Await(client.Get(MakeRequest(HttpUrl(L"/text?body=warm")), 0)).status,
              HttpStatus::Ok);
    Settings settings = test::TrustingSettings();
    settings.firstByteTimeout = 210;
    settings.stallTimeout = 60000;
    auto request = std::make_unique<Request>(HttpUrl(L"/slow?n=5000&pause=390"));
    request->SetSettings(settings);
    Response response = Await(client.Get(std::move(request), 0));
    EXPECT_EQ(response.status, HttpStatus::Timeout) << Narrow(response.errorText);
}

TEST_F(ClientFailureTest, RefusedUrlsEndAsBadUrlWithoutTheirSecrets) {
    const std::wstring port = std::to_wstring(test::TestServers().http.Port());
    const std::wstring cases[] = {
        L"file:///etc/passwd",
        L"http:/user:SECRET1@127.0.0.1:" + port + L"/",
        L"http:user:SECRET1@127.0.0.1:" + port + L"/",
    };
    for (const std::wstring& url : cases) {
        SCOPED_TRACE(Narrow(url));
        Response response = Await(client_.Get(MakeRequest(url), 0));
        EXPECT_EQ(response.status, HttpStatus::BadUrl) << Narrow(response.errorText);
        EXPECT_EQ(response.errorText.find(L"SECRET1"), std::wstring::npos)
            << Narrow(response.errorText);
    }
}

// A listening socket on 127.0.0.1 whose accept queue is full: further connection attempts
// get no answer at all.
class FullListener {
public:
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("listener failed");
        }
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~FullListener() {
        for (int filler : fillers_) ::close(filler);
        ::close(listener_);
    }
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
    int port_ = 0;
};

TEST_F(ClientFailureTest, ConnectingIsBoundedByTheDefault) {
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultConnectTimeout", L"300");
    FullListener listener;
    auto request =
        std::make_unique<Request>(L"http://127.0.0.1:" + std::to_wstring(listener.Port()) + L"/");
    request->SetSettings(Settings());
    Response response = Await(client_.Get(std::move(request), 0));
    EXPECT_EQ(response.status, HttpStatus::Timeout) << Narrow(response.errorText);
}

TEST_F(ClientFailureTest, CallerLimitsComeBeforeTheDefaults) {
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout", L"300");
    // The server thinks for longer than the default allows, within the caller's limits.
    Settings stall;
    stall.firstByteTimeout = 20000;
    stall.stallTimeout = 20000;
    Settings whole;
    whole.timeout = 20000;
    for (const Settings& settings : {stall, whole}) {
        auto request = std::make_unique<Request>(HttpUrl(L"/slow?n=5000&pause=800"));
        request->SetSettings(settings);
        Response response = Await(client_.Get(std::move(request), 0));
        EXPECT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
        EXPECT_EQ(Body(response), test::Pattern(5000));
    }
}

TEST_F(ClientFailureTest, CancellingThroughTheProgressCallbackEndsTheTransfer) {
    struct Cancel {
        std::atomic<bool> asked{false};
        std::atomic<int> calls{0};
    };
    for (const wchar_t* path : {L"/silent", L"/stall"}) {
        SCOPED_TRACE(Narrow(path));
        auto cancel = std::make_shared<Cancel>();
        auto request = MakeRequest(HttpsUrl(path));
        request->SetProgressCallback([cancel](long long, long long, long long, long long) {
            ++cancel->calls;
            return cancel->asked ? 1 : 0;
        });
        Future<Response> future = client_.Get(std::move(request), 0);
        // Cancel once the transfer is under way.
        while (cancel->calls.load() < 3) std::this_thread::yield();
        cancel->asked = true;
        Response response = Await(std::move(future));
        EXPECT_EQ(response.status, HttpStatus::Aborted);
    }
}

TEST_F(ClientFailureTest, ClosingAllConnectionsAnswersRequestsInFlight) {
    RequestProcessor processor(L"CloseAll");
    Client first(processor, L"first");
    Client second(processor, L"second");
    std::atomic<int> started{0};
    auto promise = std::make_shared<Promise<Response>>();
    Future<Response> silent = promise->GetFuture();
    first.Get(
        MakeRequest(HttpUrl(L"/silent")),
        [promise](Response response) { promise->SetValue(std::move(response)); },
        [&] { ++started; }, 0);
    Future<Response> stalled = second.Get(MakeRequest(HttpUrl(L"/stall")), SHARED_STREAM);
    Response early = Await(std::move(stalled));  // shared stream: handed over at first bytes
    while (started.load() == 0) std::this_thread::yield();
    first.CloseAllConnectionsAndClearCache();
    Response answered = Await(std::move(silent));
    EXPECT_EQ(answered.status, HttpStatus::ConnectFailed);
    EXPECT_FALSE(answered.errorText.empty());
    std::size_t size = 0;
    EXPECT_FALSE(ReadsWhole(early, SHARED_STREAM, &size));
    // A response under way in the sink is answered as cut off.
    Future<Response> cut = second.Get(MakeRequest(HttpUrl(L"/stall")), 0);
    while (!cut.WaitFor(DateTimeDelta(boost::posix_time::milliseconds(20)))) {
        second.CloseAllConnectionsAndClearCache();
    }
    const auto cutStatus = cut.Get().status;  // Get moves the response out
    EXPECT_TRUE(cutStatus == HttpStatus::ReceiveFailed || cutStatus == HttpStatus::ConnectFailed);
    // The processor goes on with new connections.
    Response after = Await(second.Get(MakeRequest(HttpUrl(L"/")), 0));
    EXPECT_EQ(after.status, HttpStatus::Ok);
}

// The open files of the process that have no name in any folder, with their mode bits.
std::vector<std::pair<off_t, mode_t>> AnonymousFiles() {
    std::vector<std::pair<off_t, mode_t>> files;
    for (const auto& entry : boost::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_nlink == 0) {
            files.emplace_back(info.st_size, info.st_mode & 07777);
        }
    }
    return files;
}

TEST_F(ClientFailureTest, SharedStreamBodyPastTheSpillSizeReadsBackWhole) {
    const std::size_t size = 12 * 1024 * 1024;  // beyond what the stream keeps in memory
    Response response = Await(
        client_.Get(MakeRequest(HttpUrl(L"/bytes?n=" + std::to_wstring(size))), SHARED_STREAM));
    std::ostringstream first;
    first << response.Data().rdbuf();
    const std::string expected = test::Pattern(size);
    EXPECT_TRUE(first.str() == expected);
    // The part beyond memory went to a file that has no name and only its owner may use.
    bool spilled = false;
    for (const auto& [bytes, mode] : AnonymousFiles()) {
        if (bytes > 0) {
            spilled = true;
            EXPECT_EQ(mode, 0600u);
        }
    }
    EXPECT_TRUE(spilled);
    // Read again from the start: the spilled part is still there.
    response.Data().clear();
    response.Data().seekg(0);
    std::ostringstream again;
    again << response.Data().rdbuf();
    EXPECT_TRUE(again.str() == expected);
}

}  // namespace
}  // namespace ovra::communication::async_http
