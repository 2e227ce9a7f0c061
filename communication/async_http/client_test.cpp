/*
 * Sends real requests through an asynchronous HTTP client to local plain and TLS servers and
 * checks what comes back. A test typically builds a request with MakeRequest, gives it to client_
 * and gets a future, which Await turns into a response or into a failure after a minute; Body then
 * rewinds the response stream and reads it whole. The /echo path answers with the method line, the
 * headers, a blank line and the body it received, so the outgoing side is checked through the
 * response. Request hooks and the global locale are shared by the whole process, so a test that
 * changes them has to put them back before it ends. The RequestProcessorTest cases call the
 * promise and sink helpers directly and need no server.
 */
#include "communication/async_http/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/config/config_test_support.h"
#include "base/process/thread_name.h"
#include "base/text/exception.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/request_hooks.h"
#include "communication/async_http/shared_response_stream.h"
#include "communication/client/http_status_codes.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::Body;
using test::HttpsUrl;
using test::HttpUrl;
using test::MakeRequest;
using test::Pattern;

// Answers NotReady until the test releases the body, then the whole body at once.
class LateSource final : public IDataSource {
public:
    explicit LateSource(std::string body) : body_(std::move(body)) {}

    // Before the release every call is counted and gives no bytes; the count is how
    // ReleaseWhenAsked learns that the upload has run into the gap. Afterwards each call hands out
    // the next piece, and once offset_ has reached the end it returns Ok with 0 bytes, as often as
    // it is asked.
    ReadResult Read(char* buffer, std::size_t size) override {
        std::lock_guard lock(mutex_);
        if (!released_) {
            ++notReady_;
            return {NotReady, 0};
        }
        // offset_ never passes body_.size(), so the unsigned subtraction cannot wrap. With 14
        // bytes and a buffer of 10, the reads give 10, then 4, then 0.
        const std::size_t n = std::min(size, body_.size() - offset_);
        std::copy_n(body_.data() + offset_, n, buffer);
        offset_ += n;
        return {Ok, n};
    }
    // The unknown size is what makes the upload chunked: UploadsArriveWholeWithTheirMethod expects
    // a Transfer-Encoding header for this source and none for data given with its length.
    std::optional<std::size_t> TotalSize() override { return std::nullopt; }
    std::size_t AvailableSize() override { return 0; }
    void SetDataAvailableCallback(std::function<void()> callback) override {
        std::lock_guard lock(mutex_);
        callback_ = std::move(callback);
    }
    bool Seek(std::int64_t, int) override { return false; }

    // Makes the body available once the upload has paused for it.
    void ReleaseWhenAsked() {
        // The callback is copied under the lock but called after the lock is gone. It may lead
        // straight to Read, which takes the same non-recursive mutex, so calling it inside the
        // locked block could deadlock.
        std::function<void()> callback;
        for (;;) {
            {
                // The lock is taken anew in every round and dropped before the yield, otherwise
                // Read could never get in to raise the count. The loop has no time limit: it ends
                // only once Read has been called at least once.
                std::lock_guard lock(mutex_);
                if (notReady_ > 0) {
                    released_ = true;
                    callback = callback_;
                    break;
                }
            }
            std::this_thread::yield();
        }
        if (callback) callback();
    }

private:
    std::mutex mutex_;
    std::string body_;
    std::size_t offset_ = 0;
    bool released_ = false;
    int notReady_ = 0;
    std::function<void()> callback_;
};

// The echoed header line of that name, in lower case; empty when the header was not sent.
std::string EchoedHeaderLine(std::string echo, std::string name) {
    // Both strings are taken by value because they are lowered in place. The value of the header
    // is lowered too, so callers compare with an all lower-case line.
    for (char& c : echo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading newline ties the match to the start of a line, so a name that merely ends
    // another header's name is not found. In "METHOD GET\nUser-Agent: x\n" the match is at 10, the
    // line starts at 11 and the next newline is at 24, which gives 24 - 10 - 1 = 13 characters. If
    // no newline follows, the length becomes huge and substr stops at the end of the text.
    const auto at = echo.find("\n" + name + ": ");
    if (at == std::string::npos) return {};
    return echo.substr(at + 1, echo.find('\n', at + 1) - at - 1);
}

class ClientTest : public ::testing::Test {
protected:
    // Runs after each test while client_ still exists, since the fixture and its members are
    // destroyed only after TearDown.
    void TearDown() override { testing::ResetStore(); }
    // The last word has five Cyrillic letters, ten bytes in UTF-8. The five question marks
    // expected in the echo therefore show one replacement for each letter, not for each byte.
    Client client_{L"ovra-test/1.0 агент"};
};

TEST_F(ClientTest, EveryMethodRunsEndToEndOverHttpAndHttps) {
    struct Case {
        HttpMethod method;
        const char* name;
    };
    const Case cases[] = {{COPY, "COPY"}, {GET, "GET"},     {POST, "POST"},    {OPTIONS, "OPTIONS"},
                          {PUT, "PUT"},   {PATCH, "PATCH"}, {DELETE, "DELETE"}};
    // Seven methods over two schemes make 14 requests, each through the client method of its own
    // name. The echoed first line then proves that the method name reached the server unchanged.
    for (bool https : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (https ? " https" : " http"));
            auto request = MakeRequest(https ? HttpsUrl(L"/echo") : HttpUrl(L"/echo"));
            Future<Response> future;
            switch (c.method) {
                case COPY:
                    future = client_.Copy(std::move(request), 0);
                    break;
                case GET:
                    future = client_.Get(std::move(request), 0);
                    break;
                case POST:
                    future = client_.Post(std::move(request), 0);
                    break;
                case OPTIONS:
                    future = client_.Options(std::move(request), 0);
                    break;
                case PUT:
                    future = client_.Put(std::move(request), 0);
                    break;
                case PATCH:
                    future = client_.Patch(std::move(request), 0);
                    break;
                default:
                    future = client_.Delete(std::move(request), 0);
                    break;
            }
            Response response = Await(std::move(future));
            EXPECT_EQ(response.status, HttpStatus::Ok);
            EXPECT_TRUE(response.errorText.empty());
            const std::string body = Body(response);
            EXPECT_EQ(body.substr(0, body.find('\n')), std::string("METHOD ") + c.name);
            // Non-ASCII letters of the user agent go out as "?".
            EXPECT_EQ(EchoedHeaderLine(body, "User-Agent"), "user-agent: ovra-test/1.0 ?????");
            // An empty result here means the header is absent: one sent with an empty value would
            // still come back as "expect: ".
            EXPECT_EQ(EchoedHeaderLine(body, "Expect"), "");
        }
    }
}

// Offered every encoding, the body comes decoded. A caller that accepts only the identity
// encoding gets the bytes the server sent, even when the server encodes them anyway: their
// count is what the server's lengths and ranges count; unless it asks for the decoded body,
// which then comes decoded however the server sent it, while the progress still counts the
// bytes as sent.
TEST_F(ClientTest, BodyIsDecodedUnlessOnlyTheIdentityEncodingIsAccepted) {
    const std::string document = Pattern(300000);
    struct Case {
        const char* name;
        bool chunked;
        const wchar_t* acceptEncoding;
        RequestOptions options;
        bool decoded;
    };
    const Case cases[] = {
        {"no Accept-Encoding", false, nullptr, 0, true},
        {"gzip accepted", false, L"gzip", 0, true},
        {"identity only", false, L"identity", 0, false},
        {"identity only, chunked", true, L"identity", 0, false},
        {"identity only, decoded body asked", false, L"identity", DECODED_BODY, true},
        {"identity only, chunked, decoded body asked", true, L"identity", DECODED_BODY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept compressed and sent with its length, or compressed as it goes out, in chunks:
        // both whatever the request accepts.
        auto request = MakeRequest(HttpUrl(c.chunked ? L"/onthefly?n=300000&always=1"
                                                     : L"/doc?key=encoding&n=300000&gzip=1"));
        if (c.acceptEncoding) request->headers.Add(L"Accept-Encoding", c.acceptEncoding);
        // The callback owns a share of the counter, so it stays valid for as long as the callback
        // does. It is atomic because the callback need not run on the thread that reads it. Each
        // call stores its argument instead of adding it, since that argument is a running total.
        auto received = std::make_shared<std::atomic<long long>>(0);
        request->SetProgressCallback([received](long long, long long now, long long, long long) {
            received->store(now);
            return 0;
        });
        Response response = Await(client_.Get(std::move(request), c.options));
        ASSERT_EQ(response.status, HttpStatus::Ok) << test::Narrow(response.errorText);
        // The header still says gzip even in the cases where the body is handed over decoded, so
        // it cannot tell a caller which of the two forms the body has.
        ASSERT_EQ(test::Narrow(response.headers.Get(L"Content-Encoding").to_string()), "gzip");
        const std::string body = Body(response);
        const boost::optional<StringView> length = response.headers.TryGet(L"Content-Length");
        ASSERT_EQ(length.has_value(), !c.chunked);
        if (length) {
            // Content-Length counts the compressed bytes, so this holds for decoded bodies too,
            // although they are 300000 bytes long.
            EXPECT_EQ(std::to_string(received->load()), test::Narrow(length->to_string()));
        }
        if (c.decoded) {
            EXPECT_TRUE(body == document) << body.size() << " bytes";
        } else {
            // For an undecoded chunked response there is no Content-Length to compare with, so the
            // progress count is the only check on the size of what was delivered.
            EXPECT_EQ(static_cast<long long>(body.size()), received->load());
            EXPECT_TRUE(test::Gunzip(body) == document) << body.size() << " bytes";
        }
    }
}

TEST_F(ClientTest, HeadGetsHeadersWithoutBody) {
    Response response = Await(client_.Head(MakeRequest(HttpUrl(L"/bytes?n=5000")), 0));
    EXPECT_EQ(response.status, HttpStatus::Ok);
    // The length comes from the header alone, as a HEAD answer has no body. A missing header
    // becomes 0 and fails the check.
    EXPECT_EQ(response.headers.ContentLength().value_or(0), 5000u);
    EXPECT_EQ(Body(response), "");
}

TEST_F(ClientTest, UploadsArriveWholeWithTheirMethod) {
    const std::string small = "name=value&x=1";
    const std::string large = Pattern(5 * 1024 * 1024 + 1);  // streamed, not sent from memory
    struct Case {
        const char* name;
        HttpMethod method;
        const std::string* body;
        bool chunked;  // a source that does not know its size
    };
    const Case cases[] = {
        {"POST from memory", POST, &small, false}, {"POST streamed", POST, &large, false},
        {"POST chunked", POST, &small, true},      {"PUT", PUT, &large, false},
        {"PUT chunked", PUT, &small, true},        {"PATCH", PATCH, &small, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(HttpsUrl(L"/echo"));
        // The request owns the source, so this pointer may be used only while the upload is
        // unfinished. That holds because the source gives nothing until ReleaseWhenAsked runs, and
        // after the release that method uses only its own copy of the callback.
        LateSource* late = nullptr;
        if (c.chunked) {
            auto source = std::make_unique<LateSource>(*c.body);
            late = source.get();
            request->SetDataSource(std::move(source));
        } else {
            request->SetData(ArrayView<char>(c.body->data(), c.body->size()));
        }
        // The future is kept and not awaited at once: a late source has to be released in between.
        // Awaiting first would block this thread for the full minute, with nobody left to release
        // the body.
        Future<Response> future = c.method == POST  ? client_.Post(std::move(request), 0)
                                  : c.method == PUT ? client_.Put(std::move(request), 0)
                                                    : client_.Patch(std::move(request), 0);
        // The upload pauses until the source has its bytes, then goes on.
        if (late) late->ReleaseWhenAsked();
        Response response = Await(std::move(future));
        ASSERT_EQ(response.status, HttpStatus::Ok) << test::Narrow(response.errorText);
        const std::string echo = Body(response);
        // The first blank line ends the echoed headers. Blank lines inside the body do no harm,
        // because everything after those two newlines is compared as the body.
        const std::size_t split = echo.find("\n\n");
        ASSERT_NE(split, std::string::npos);
        EXPECT_EQ(echo.substr(0, echo.find('\n')),
                  std::string("METHOD ") + (c.method == POST  ? "POST"
                                            : c.method == PUT ? "PUT"
                                                              : "PATCH"));
        EXPECT_TRUE(echo.substr(split + 2) == *c.body) << "body differs";
        EXPECT_EQ(!EchoedHeaderLine(echo, "Transfer-Encoding").empty(), c.chunked);
    }
}

TEST_F(ClientTest, ContentLengthThatDiffersFromTheBodyFailsTheRequest) {
    auto request = MakeRequest(HttpUrl(L"/echo"));
    request->headers.Add(StringView(L"Content-Length"), StringView(L"10"));
    // The explicit 11 leaves out the literal's terminating zero. Ten bytes announced against
    // eleven given must end as an ordinary response with a transport error whose text names both
    // numbers, not as an exception from Post.
    request->SetData(ArrayView<char>("12345678901", 11));
    Response response = Await(client_.Post(std::move(request), 0));
    EXPECT_EQ(response.status, HttpStatus::TransportError);
    EXPECT_NE(response.errorText.find(L"В Content-Length передано 10, реальная длина потока 11."),
              std::wstring::npos)
        << test::Narrow(response.errorText);
}

TEST_F(ClientTest, EachDeliveryModeHandsOverTheWholeBody) {
    // This is 3145745 bytes, an odd number, so reading or writing in blocks of any larger power of
    // two leaves a partial last block.
    const std::string expected = Pattern(3 * 1024 * 1024 + 17);
    const std::wstring url = HttpUrl(L"/bytes?n=" + std::to_wstring(expected.size()));
    {
        SCOPED_TRACE("into a string stream");
        Response response = Await(client_.Get(MakeRequest(url), 0));
        EXPECT_EQ(response.status, HttpStatus::Ok);
        EXPECT_NE(dynamic_cast<std::stringstream*>(response.data.get()), nullptr);
        EXPECT_TRUE(Body(response) == expected);
    }
    {
        SCOPED_TRACE("shared stream");
        Response response = Await(client_.Get(MakeRequest(url), SHARED_STREAM));
        EXPECT_EQ(response.status, HttpStatus::Ok);
        // Reads forward to the end without the seek that Body makes. The extra parentheses around
        // the first iterator keep the line from being parsed as a function declaration.
        std::string body((std::istreambuf_iterator<char>(response.Data())),
                         std::istreambuf_iterator<char>());
        EXPECT_TRUE(body == expected);
    }
    // BODY_DATA wins over SHARED_STREAM: with either combination there is no stream, Data() throws
    // and the bytes are reached through response.body.
    for (RequestOptions options : {BODY_DATA, BODY_DATA | SHARED_STREAM}) {
        SCOPED_TRACE("body data");
        Response response = Await(client_.Get(MakeRequest(url), options));
        EXPECT_EQ(response.status, HttpStatus::Ok);
        EXPECT_EQ(response.data, nullptr);
        EXPECT_THROW(response.Data(), Exception);
        ASSERT_NE(response.body, nullptr);
        EXPECT_TRUE(BodyData::FetchFullBody(*response.body) == expected);
    }
    {
        SCOPED_TRACE("caller's stream with a callback");
        auto sink = std::make_unique<std::stringstream>();
        // Kept because the sink is moved into the client. Comparing it with response.data proves
        // that the caller gets the very same stream back, and the response then keeps it alive for
        // the last check.
        std::stringstream* target = sink.get();
        auto promise = std::make_shared<Promise<Response>>();
        Future<Response> future = promise->GetFuture();
        client_.Get(
            MakeRequest(url), std::move(sink),
            [promise](Response response) { promise->SetValue(std::move(response)); }, 0);
        Response response = Await(std::move(future));
        EXPECT_EQ(response.data.get(), target);
        EXPECT_TRUE(target->str() == expected);
    }
}

TEST_F(ClientTest, ErrorStatusesAreResponsesWithTheirBodies) {
    // The client reports these codes as statuses and does not throw. A 204 answer has no body by
    // the HTTP standard, hence the empty text expected for it alone.
    for (int code : {204, 308, 404, 500}) {
        SCOPED_TRACE(code);
        Response response =
            Await(client_.Get(MakeRequest(HttpUrl(L"/status?code=" + std::to_wstring(code))), 0));
        EXPECT_EQ(response.status, HttpCodeToStatus(code)) << test::Narrow(response.errorText);
        EXPECT_EQ(Body(response), code == 204 ? "" : "status " + std::to_string(code));
    }
}

TEST_F(ClientTest, EmptyRequestOrSinkIsRefusedBeforeAnythingIsPosted) {
    std::atomic<int> calls{0};
    auto count = [&](Response) { ++calls; };
    struct Case {
        bool request;
        bool sink;
        const wchar_t* message;
    };
    // The middle case lacks both the request and the sink and expects the message about the
    // request, which fixes the order of the two checks.
    const Case cases[] = {
        {false, true, L"передан пустой указатель на структуру запроса."},
        {false, false, L"передан пустой указатель на структуру запроса."},
        {true, false, L"передан пустой указатель на поток записи ответа."},
    };
    for (const Case& c : cases) {
        try {
            client_.Get(c.request ? MakeRequest(HttpUrl(L"/")) : nullptr,
                        c.sink ? std::make_unique<std::stringstream>() : nullptr, count, 0);
            ADD_FAILURE() << "not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_NE(e.ErrorMessage().find(c.message), std::wstring::npos);
        }
    }
    // A request that runs afterwards proves the refused ones were never answered.
    Await(client_.Get(MakeRequest(HttpUrl(L"/")), 0));
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(ClientTest, RequestsWithoutSettingsTakeACopyOfTheDefaults) {
    Settings defaults = test::TrustingSettings();
    defaults.SetDisableAutoRedirect();
    client_.SetDefaultSettings(defaults);
    const std::wstring redirect = HttpsUrl(L"/redirect?to=/echo");
    // Built without MakeRequest, which would give the request settings of its own. Reaching the
    // 302 over TLS needs both parts of the defaults: the accepted self-signed certificate and the
    // disabled redirect.
    Response stopped = Await(client_.Get(std::make_unique<Request>(redirect), 0));
    EXPECT_EQ(stopped.status, HttpCodeToStatus(302));
    // Settings of the request's own are used as they are.
    Response followed = Await(client_.Get(MakeRequest(redirect), 0));
    EXPECT_EQ(followed.status, HttpStatus::Ok);
}

TEST_F(ClientTest, CallbacksRunOnTheSharedDefaultWorkerAndThrowingOnesAreDropped) {
    Client other(L"second");
    std::mutex mutex;
    std::vector<std::wstring> threads;
    auto promise = std::make_shared<Promise<Response>>();
    Future<Response> future = promise->GetFuture();
    // The name is recorded before the throw, so a dropped callback still leaves its entry, and
    // unwinding releases the lock. Two entries at the end show that the failures of the first
    // request did not keep the second from running.
    auto onStart = [&] {
        std::lock_guard lock(mutex);
        threads.push_back(GetCurrentThreadName());
        throw std::runtime_error("start callback fails");
    };
    client_.Get(
        MakeRequest(HttpUrl(L"/")),
        [](Response) { throw std::runtime_error("response callback fails"); }, onStart, 0);
    other.Get(
        MakeRequest(HttpUrl(L"/")),
        [promise](Response response) { promise->SetValue(std::move(response)); }, onStart, 0);
    Response response = Await(std::move(future));
    EXPECT_EQ(response.status, HttpStatus::Ok);
    std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 2u);
    // The system keeps 15 characters of a thread's name.
    EXPECT_EQ(threads[0], L"HttpProc_Defaul");
    EXPECT_EQ(threads[1], threads[0]);
}

TEST_F(ClientTest, UnresolvableHostIsAnsweredWithATransportFailure) {
    // The .invalid top-level domain is reserved and never resolves, so no outside server is
    // involved. The failure has its own status, ConnectFailed, instead of the general
    // TransportError.
    Response response = Await(client_.Get(MakeRequest(L"http://no-such-host.invalid/"), 0));
    EXPECT_EQ(response.status, HttpStatus::ConnectFailed);
    EXPECT_FALSE(response.errorText.empty());
}

TEST_F(ClientTest, OwnProcessorStopsWithItsLastClient) {
    // The processor is passed as a temporary, so the test keeps no handle of its own and resetting
    // the client gives up the last one.
    auto client = std::make_unique<Client>(RequestProcessor(L"Own"), L"own");
    Response response = Await(client->Get(MakeRequest(HttpUrl(L"/")), 0));
    EXPECT_EQ(response.status, HttpStatus::Ok);
    client.reset();  // joins the worker thread; a hang here fails the test by its time-out
}

TEST_F(ClientTest, HooksRunAroundEveryRequest) {
    std::vector<HttpStatus> seen;
    // Hooks apply to the whole process, not to one client. Each returned id has to be removed
    // again, or the hook would also run for later requests and tests; the one that fills seen
    // would then write to a dead local.
    const unsigned long before = AddBeforeHttpRequestCallback(
        [](Request& request) { request.headers.Add(StringView(L"X-Hooked"), StringView(L"1")); });
    const unsigned long after = AddAfterHttpRequestCallback(
        [&seen](const Request&, const Response& response) { seen.push_back(response.status); });
    Response response = Await(client_.Get(MakeRequest(HttpUrl(L"/echo")), 0));
    RemoveBeforeHttpRequestCallback(before);
    RemoveAfterHttpRequestCallback(after);
    EXPECT_EQ(EchoedHeaderLine(Body(response), "X-Hooked"), "x-hooked: 1");
    EXPECT_EQ(seen, std::vector<HttpStatus>{HttpStatus::Ok});

    // A hook that fails ends the request with its error instead of leaving it unanswered.
    const unsigned long failing = AddBeforeHttpRequestCallback(
        [](Request&) { throw Exception(-1, L"hook refuses the request"); });
    Response refused = Await(client_.Get(MakeRequest(HttpUrl(L"/")), 0));
    RemoveBeforeHttpRequestCallback(failing);
    EXPECT_EQ(refused.status, HttpStatus::TransportError);
    EXPECT_EQ(refused.errorText, L"hook refuses the request");

    // An after-request hook that fails while the body arrives (inside the transfer's own
    // callbacks) ends that request with its error; the processor goes on.
    const unsigned long throwing = AddAfterHttpRequestCallback(
        [](const Request&, const Response&) { throw std::runtime_error("hook fails"); });
    Response failed = Await(client_.Get(MakeRequest(HttpUrl(L"/bytes?n=100000")), SHARED_STREAM));
    RemoveAfterHttpRequestCallback(throwing);
    EXPECT_EQ(failed.status, HttpStatus::TransportError);
    EXPECT_EQ(failed.errorText, L"hook fails");
    std::istream& stream = failed.Data();
    char buffer[4096];
    // The loop ends in a failed read even for a complete body: 100000 is 24 blocks of 4096 and
    // 1696 bytes more. A normal end sets only the eof and fail bits, so the bad bit is what tells
    // a broken transfer from a finished one.
    while (stream.read(buffer, sizeof buffer)) {
    }
    EXPECT_TRUE(stream.bad()) << "the stream of the ended transfer reads as whole";
    EXPECT_EQ(Await(client_.Get(MakeRequest(HttpUrl(L"/")), 0)).status, HttpStatus::Ok);
}

TEST_F(ClientTest, CookiesOfTheLastResponseAreInItsCookiesOnlyWhenDeliveredAtTheEnd) {
    // The %3D is an encoded "=", so the cookie set is fresh=1. Both requests get the Set-Cookie
    // header, and only the moment at which the response is built decides whether cookies holds the
    // value.
    const std::wstring url = HttpUrl(L"/redirect?code=200&cookie=fresh%3D1");
    // With a body the response is built at its first bytes, before the cookies are taken.
    Response withBody = Await(client_.Get(MakeRequest(url), 0));
    EXPECT_TRUE(withBody.headers.IsSet(StringView(L"Set-Cookie")));
    EXPECT_EQ(withBody.cookies.GetValue(url, L"fresh"), std::nullopt);
    Response headOnly = Await(client_.Head(MakeRequest(url), 0));
    EXPECT_TRUE(headOnly.headers.IsSet(StringView(L"Set-Cookie")));
    EXPECT_EQ(headOnly.cookies.GetValue(url, L"fresh"), std::optional<std::wstring>(L"1"));
}

TEST(RequestProcessorTest, FutureOfAnUnansweredRequestCarriesTheBrokenPromise) {
    RequestProcessorImpl::ResponseCallback callback;
    // The helper fills the empty callback passed to it and returns the future tied to it. Clearing
    // the callback destroys the promise, so Get throws instead of waiting for ever.
    Future<Response> future = RequestProcessorImpl::MakeDefaultCallback(callback);
    callback = nullptr;  // destroyed without an answer, as with a task dropped unrun
    try {
        future.Get();
        ADD_FAILURE() << "no error";
    } catch (const FutureError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
    }
}

TEST(RequestProcessorTest, SinkFollowsTheOptions) {
    EXPECT_NE(dynamic_cast<std::stringstream*>(RequestProcessorImpl::MakeSink(0).get()), nullptr);
    auto shared = RequestProcessorImpl::MakeSink(SHARED_STREAM);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(SharedStateOf(*shared), nullptr);
    EXPECT_EQ(RequestProcessorImpl::MakeSink(BODY_DATA), nullptr);
    EXPECT_EQ(RequestProcessorImpl::MakeSink(BODY_DATA | SHARED_STREAM), nullptr);
}

// Digits grouped by threes: a locale told apart from the classic one by what it writes.
struct GroupedDigits : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    // The grouping string holds numbers, not digits: "\3" is the value 3, and its last entry
    // repeats, so 1234567 is written as 1'234'567.
    std::string do_grouping() const override { return "\3"; }
};

// Each body sink is a fresh stream: empty, in a good state, with the global locale of the
// moment it was made, whatever was written to or set on the sinks made before it.
TEST(RequestProcessorTest, EachBodySinkStartsEmptyInTheGlobalLocale) {
    // This sink stays alive, with text, the hex flag and an error bit set, while the next one is
    // made. The text goes in first, since a stream that has already failed ignores writes.
    auto used = RequestProcessorImpl::MakeSink(0);
    *used << "written" << std::hex;
    used->setstate(std::ios::failbit);
    const auto IsFresh = [](std::iostream& sink) {
        auto& text = dynamic_cast<std::stringstream&>(sink);
        return text.str().empty() && text.good() && text.getloc() == std::locale() &&
               !(text.flags() & std::ios::hex);
    };
    auto next = RequestProcessorImpl::MakeSink(0);
    EXPECT_TRUE(IsFresh(*next));
    *next << 1234567 << " body";
    // A leaked hex flag would give 12d687 here. The plain digits also rely on the global locale
    // not grouping numbers when the test starts.
    EXPECT_EQ(dynamic_cast<std::stringstream&>(*next).str(), "1234567 body");

    // The new locale owns the facet and deletes it, so there is no matching delete. The checks up
    // to the restore are EXPECT and not ASSERT: an early return would leave grouped digits in
    // force for the tests that follow.
    const std::locale previous = std::locale::global(std::locale(std::locale(), new GroupedDigits));
    auto grouped = RequestProcessorImpl::MakeSink(0);
    EXPECT_TRUE(IsFresh(*grouped));
    *grouped << 1234567;
    EXPECT_EQ(dynamic_cast<std::stringstream&>(*grouped).str(), "1'234'567");
    std::locale::global(previous);
    auto restored = RequestProcessorImpl::MakeSink(0);
    EXPECT_TRUE(IsFresh(*restored));
    *restored << 1234567;
    EXPECT_EQ(dynamic_cast<std::stringstream&>(*restored).str(), "1234567");
}

}  // namespace
}  // namespace ovra::communication::async_http
