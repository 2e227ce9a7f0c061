// The worker of a processor serves every transfer of it: whatever one request or its caller's
// callback does (a host that has no ASCII form, a callback that drops its response or asks
// its body something, a callback that releases the last handle of its client), that request
// ends alone and the others go on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/log/test_sinks.h"
#include "base/process/future.h"
#include "base/text/exception.h"
#include "base/text/url_utils.h"
#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/data_source.h"
#include "communication/async_http/logging_policy.h"
#include "communication/async_http/test_http_server.h"

namespace ovra::communication::async_http {
namespace {

using test::HttpUrl;
using test::MakeRequest;
using test::Narrow;

const DateTimeDelta kRobustAnswerLimit(boost::posix_time::seconds(60));

// A client on a processor of its own. A worker that hangs would hang the test in the
// client's destructor too, so a test that saw it fail leaves the client behind.
class ProcessorOfItsOwn {
public:
    explicit ProcessorOfItsOwn(const wchar_t* name)
        : client_(std::make_unique<Client>(RequestProcessor(name), L"ovra-test")) {}
    ~ProcessorOfItsOwn() {
        if (::testing::Test::HasFailure()) (void)client_.release();
    }
    Client& operator*() { return *client_; }
    Client* operator->() { return client_.get(); }

private:
    std::unique_ptr<Client> client_;
};

// Whether the future answered in time; a failure of the test when not.
template <typename T>
bool AnsweredInTime(Future<T>& future, const char* what) {
    if (future.WaitFor(kRobustAnswerLimit)) return true;
    ADD_FAILURE() << what << ": no answer within a minute";
    return false;
}

std::wstring QueryEncoded(const std::wstring& text) {
    std::wstring encoded;
    str_utils::UrlEncode(Narrow(text), encoded);
    return encoded;
}

// Whether `work`, run on a thread of its own, ended within the answer limit. A thread that
// hangs is left behind; it holds only what it shares.
bool EndsInTime(std::function<void()> work, const char* what) {
    auto ended = std::make_shared<Promise<int>>();
    Future<int> done = ended->GetFuture();
    std::thread([work = std::move(work), ended] {
        work();
        ended->SetValue(1);
    }).detach();
    return AnsweredInTime(done, what);
}

// Reads the held response to its end: whether the reader saw the body fail.
bool ReadsToAFailure(Response& response, RequestOptions mode) {
    if (mode & BODY_DATA) {
        BodyData& body = *response.body;
        (void)body.CurrentChunk();
        BodyDataChunk::Status status = BodyDataChunk::Ok;
        while (!body.IsCurrentChunkTheLast()) status = body.FetchNextChunk();
        return status == BodyDataChunk::Failed;
    }
    std::istream& stream = response.Data();
    char buffer[4096];
    while (stream.read(buffer, sizeof buffer)) {
    }
    return stream.bad();
}

// The error records logged while it lives.
class LoggedErrors {
public:
    LoggedErrors() : journal_(std::make_shared<log::testing::Journal>()) {
        previous_ = log::Logger::Instance().SetGlobalPipeline(
            std::make_shared<log::Pipeline>(log::testing::MakeRecorder(journal_)), true);
    }
    ~LoggedErrors() { log::Logger::Instance().SetGlobalPipeline(previous_, previous_ != nullptr); }
    std::size_t Count(const std::wstring& part) {
        std::size_t count = 0;
        for (const std::wstring& message : journal_->Messages()) {
            if (message.find(part) != std::wstring::npos) ++count;
        }
        return count;
    }

private:
    std::shared_ptr<log::testing::Journal> journal_;
    std::shared_ptr<log::Pipeline> previous_;
};

TEST(ClientRobustnessTest, HostWithoutAsciiFormEndsOnlyItsOwnRequest) {
    // One label of 300 letters beyond ASCII: its Punycode form is longer than a label may be.
    const std::wstring badUrl = L"http://" + std::wstring(300, L'ж') + L".test/";
    struct Case {
        const char* name;
        std::wstring url;
    };
    const Case cases[] = {
        {"asked for", badUrl},
        {"redirected to", HttpUrl(L"/redirect?to=" + QueryEncoded(badUrl))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorOfItsOwn client(L"BadHost");
        LoggedErrors errors;
        Future<Response> running = client->Get(MakeRequest(HttpUrl(L"/slow?n=200000")), 0);
        Future<Response> bad = client->Get(MakeRequest(c.url), 0);
        Future<Response> after = client->Get(MakeRequest(HttpUrl(L"/text?body=after")), 0);
        if (!AnsweredInTime(bad, "the request") ||
            !AnsweredInTime(running, "the running transfer") ||
            !AnsweredInTime(after, "a later request")) {
            return;
        }
        Response failed = bad.Get();
        EXPECT_EQ(failed.status, HttpStatus::BadUrl) << Narrow(failed.errorText);
        EXPECT_EQ(running.Get().status, HttpStatus::Ok);
        Response later = after.Get();
        EXPECT_EQ(later.status, HttpStatus::Ok);
        EXPECT_EQ(test::Body(later), "after");
        EXPECT_EQ(errors.Count(L"to punycode"), 1u);
    }
}

TEST(ClientRobustnessTest, BodyDataCallbackMayDropOrAskItsResponse) {
    struct Case {
        const char* name;
        std::function<void(Response&)> use;
    };
    const Case cases[] = {
        {"drops the response", [](Response&) {}},
        {"asks the total size", [](Response& r) { (void)r.body->TotalSize(); }},
        {"takes the first chunk", [](Response& r) { (void)r.body->CurrentChunk().size(); }},
        {"releases the body", [](Response& r) { r.body.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorOfItsOwn client(L"BodyCallback");
        auto called = std::make_shared<Promise<HttpStatus>>();
        Future<HttpStatus> status = called->GetFuture();
        client->Get(
            MakeRequest(HttpUrl(L"/bytes?n=100000")),
            [called, use = c.use](Response response) {
                called->SetValue(response.status);
                use(response);
            },
            BODY_DATA);
        if (!AnsweredInTime(status, "the callback")) return;
        EXPECT_EQ(status.Get(), HttpStatus::Ok);
        // The worker came back from the callback.
        Future<Response> after = client->Get(MakeRequest(HttpUrl(L"/text?body=after")), 0);
        if (!AnsweredInTime(after, "a later request")) return;
        EXPECT_EQ(after.Get().status, HttpStatus::Ok);
    }
}

TEST(ClientRobustnessTest, LastHandleReleasedByItsOwnCallback) {
    // A crash would end the test program: the case runs in a child process, a fresh run of
    // the program, as threads cannot start after a fork of this threaded one under
    // ThreadSanitizer.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool cancelled = false;
            {
                // A server of the child's own, stopped before the child ends without
                // destructors: the shared one would leave its folder behind.
                ovra::test::TestHttpServer server(false);
                const auto url = [&server](const std::wstring& path) {
                    return L"http://127.0.0.1:" + std::to_wstring(server.Port()) + path;
                };
                auto client =
                    std::make_shared<Client>(RequestProcessor(L"SelfOwned"), L"ovra-test");
                Future<Response> queued = client->Get(MakeRequest(url(L"/silent")), 0);
                auto called = std::make_shared<Promise<int>>();
                Future<int> returned = called->GetFuture();
                client->Get(
                    MakeRequest(url(L"/text?body=x")),
                    [client, called](Response) mutable {
                        // The client now lives in this callback alone.
                        client.reset();
                        called->SetValue(1);
                    },
                    0);
                client.reset();
                if (returned.WaitFor(kRobustAnswerLimit) && queued.WaitFor(kRobustAnswerLimit)) {
                    try {
                        (void)queued.Get();
                    } catch (...) {
                        cancelled = true;  // the transfer left unanswered fails its future
                    }
                }
            }
            std::_Exit(cancelled ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// A response held unread, its body paused for its reader or its server silent: when the last
// handle of its processor goes, on another thread or inside a callback on the worker, the
// release returns and the reader sees the body fail, whatever limits the transfer has.
TEST(ClientRobustnessTest, ReleasedProcessorEndsEveryHeldResponse) {
    struct Case {
        const char* name;
        RequestOptions mode;
        const wchar_t* path;
        bool releasedOnTheWorker;
    };
    const Case cases[] = {
        {"paused body, released elsewhere", BODY_DATA, L"/bytes?n=5000000", false},
        {"paused body, released on the worker", BODY_DATA, L"/bytes?n=5000000", true},
        {"silent stream, released elsewhere", SHARED_STREAM, L"/stall", false},
        {"silent stream, released on the worker", SHARED_STREAM, L"/stall", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<std::shared_ptr<Client>>(
            std::make_shared<Client>(RequestProcessor(L"HeldBody"), L"ovra-test"));
        auto request = MakeRequest(HttpUrl(c.path));
        // Small chunks, so that the body pauses soon; no time limit that would end it.
        Settings settings = test::TrustingSettings();
        settings.responseMaxChunkSize = 65536;
        settings.responseMinChunkSize = 1;
        request->SetSettings(settings);
        Future<Response> held = (*client)->Get(std::move(request), c.mode);
        // A case that hangs leaves its threads behind; the next has a processor of its own.
        if (!AnsweredInTime(held, "the held response")) continue;
        auto response = std::make_shared<Response>(held.Get());
        ASSERT_EQ(response->status, HttpStatus::Ok);

        if (c.releasedOnTheWorker) {
            auto released = std::make_shared<Promise<int>>();
            Future<int> done = released->GetFuture();
            (*client)->Get(
                MakeRequest(HttpUrl(L"/text?body=x")),
                [client, released](Response) {
                    client->reset();
                    released->SetValue(1);
                },
                0);
            if (!AnsweredInTime(done, "the releasing callback")) continue;
        } else if (!EndsInTime([client] { client->reset(); }, "the release")) {
            continue;
        }
        auto failed = std::make_shared<bool>(false);
        if (!EndsInTime(
                [response, failed, mode = c.mode] { *failed = ReadsToAFailure(*response, mode); },
                "the reader")) {
            continue;
        }
        EXPECT_TRUE(*failed) << "a cut body read as a whole one";
    }
}

// A client of the program's own at namespace scope: made before the logging's storage, so
// destroyed after it at exit.
std::unique_ptr<Client> g_namespaceScopeClient;

// A transfer in flight on such a client's processor when the process exits: the exit ends
// it without the logging it no longer has.
TEST(ClientRobustnessTest, NamespaceScopeClientBusyAtExit) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // An exit that waits for ever ends by this signal.
            ::alarm(120);
            // Stopped at exit, after the worker: the shared one would be made too late.
            static ovra::test::TestHttpServer server(false);
            g_namespaceScopeClient =
                std::make_unique<Client>(RequestProcessor(L"AtExit"), L"ovra-test");
            auto running = std::make_shared<Promise<int>>();
            Future<int> started = running->GetFuture();
            auto request =
                MakeRequest(L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/silent");
            auto once = std::make_shared<std::atomic<bool>>(false);
            request->SetProgressCallback(
                [running, once](long long, long long, long long, long long) {
                    if (!once->exchange(true)) running->SetValue(1);
                    return 0;
                });
            Future<Response> inFlight = g_namespaceScopeClient->Get(std::move(request), 0);
            std::exit(started.WaitFor(kRobustAnswerLimit) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// The outcomes of the transfers traced on a thread while it releases a processor.
struct DroppedTraceOutcomes {
    static std::mutex lock;
    static std::vector<HttpStatus> statuses;
    static thread_local bool releasing;
};
thread_local bool DroppedTraceOutcomes::releasing = false;
std::mutex DroppedTraceOutcomes::lock;
std::vector<HttpStatus> DroppedTraceOutcomes::statuses;

struct DroppedTracePolicy : LoggingPolicy {
    logging::LogLevel GetLogLevel(long elapsedMs, HttpStatus status) const override {
        if (DroppedTraceOutcomes::releasing) {
            std::lock_guard<std::mutex> guard(DroppedTraceOutcomes::lock);
            DroppedTraceOutcomes::statuses.push_back(status);
        }
        return LoggingPolicy::GetLogLevel(elapsedMs, status);
    }
};

// A transfer under way when its processor goes is traced, and not as a success.
TEST(ClientRobustnessTest, TransferDroppedWithItsProcessorIsTracedAsCut) {
    Factory::TemplateItem<LoggingPolicy, DroppedTracePolicy> policy(GetLoggingPolicyFactory());
    auto client = std::make_shared<std::shared_ptr<Client>>(
        std::make_shared<Client>(RequestProcessor(L"TraceDrop"), L"ovra-test"));
    auto running = std::make_shared<Promise<int>>();
    Future<int> started = running->GetFuture();
    auto request = MakeRequest(HttpUrl(L"/silent"));
    auto once = std::make_shared<std::atomic<bool>>(false);
    request->SetProgressCallback([running, once](long long, long long, long long, long long) {
        if (!once->exchange(true)) running->SetValue(1);
        return 0;
    });
    Future<Response> dropped = (*client)->Get(std::move(request), 0);
    if (!AnsweredInTime(started, "the transfer's start")) return;
    auto release = [client] {
        DroppedTraceOutcomes::releasing = true;
        client->reset();
        DroppedTraceOutcomes::releasing = false;
    };
    if (!EndsInTime(release, "the release")) return;
    std::lock_guard<std::mutex> guard(DroppedTraceOutcomes::lock);
    ASSERT_EQ(DroppedTraceOutcomes::statuses.size(), 1u);
    EXPECT_NE(DroppedTraceOutcomes::statuses[0], HttpStatus::Ok);
}

// A request body source that throws from one of its methods.
class ThrowingSource final : public IDataSource {
public:
    enum Method { kTotalSize, kDataAvailable, kRead };
    ThrowingSource(Method method, std::function<void()> raise)
        : method_(method), raise_(std::move(raise)) {}

    ReadResult Read(char*, std::size_t) override {
        Raise(kRead);
        return {Ok, 0};
    }
    std::optional<std::size_t> TotalSize() override {
        Raise(kTotalSize);
        // Unknown, so that the transfer asks to hear of more data.
        return std::nullopt;
    }
    std::size_t AvailableSize() override { return 0; }
    void SetDataAvailableCallback(std::function<void()>) override { Raise(kDataAvailable); }
    bool Seek(std::int64_t, int) override { return false; }

private:
    void Raise(Method method) {
        if (method == method_) raise_();
    }
    Method method_;
    std::function<void()> raise_;
};

TEST(ClientRobustnessTest, ThrowingSourceEndsOnlyItsOwnRequest) {
    struct Case {
        const char* name;
        ThrowingSource::Method method;
        std::function<void()> raise;
        HttpStatus status;
        std::wstring text;
    };
    const Case cases[] = {
        {"size, the library's error", ThrowingSource::kTotalSize,
         [] { throw Exception(-1, L"size refused"); }, HttpStatus::TransportError, L"size refused"},
        {"size, a standard error", ThrowingSource::kTotalSize,
         [] { throw std::runtime_error("size unknown"); }, HttpStatus::TransportError,
         L"size unknown"},
        {"data callback, an unknown type", ThrowingSource::kDataAvailable, [] { throw 7; },
         HttpStatus::TransportError, L"Unknown exception"},
        {"read, a standard error", ThrowingSource::kRead,
         [] { throw std::runtime_error("read broke"); }, HttpStatus::Aborted, L"read broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorOfItsOwn client(L"ThrowingSource");
        Future<Response> before = client->Get(MakeRequest(HttpUrl(L"/text?body=before")), 0);
        auto request = MakeRequest(HttpUrl(L"/echo"));
        request->SetDataSource(std::make_unique<ThrowingSource>(c.method, c.raise));
        Future<Response> thrown = client->Post(std::move(request), 0);
        Future<Response> after = client->Get(MakeRequest(HttpUrl(L"/text?body=after")), 0);
        if (!AnsweredInTime(thrown, "the request") ||
            !AnsweredInTime(before, "the request before") ||
            !AnsweredInTime(after, "the request after")) {
            continue;
        }
        Response failed = thrown.Get();
        EXPECT_EQ(failed.status, c.status) << Narrow(failed.errorText);
        EXPECT_EQ(failed.errorText, c.text);
        Response earlier = before.Get();
        EXPECT_EQ(test::Body(earlier), "before");
        Response later = after.Get();
        EXPECT_EQ(test::Body(later), "after");
    }
}

TEST(ClientRobustnessTest, BodyDataWithoutSettingsEndsOnlyItsOwnRequest) {
    RequestProcessor processor(L"NoSettings");
    Future<Response> refused = processor.Impl().AddRequest(
        L"ovra-test", std::make_unique<Request>(HttpUrl(L"/text?body=never")), GET, BODY_DATA);
    Future<Response> after = processor.Impl().AddRequest(
        L"ovra-test", MakeRequest(HttpUrl(L"/text?body=after")), GET, 0);
    if (!AnsweredInTime(refused, "the request") || !AnsweredInTime(after, "the request after")) {
        return;
    }
    Response failed = refused.Get();
    EXPECT_EQ(failed.status, HttpStatus::TransportError);
    EXPECT_EQ(failed.errorText, L"async_http::Request: settings not set");
    Response later = after.Get();
    EXPECT_EQ(test::Body(later), "after");
}

// Many requests of every delivery mode at once: some cancelled by their progress callback at
// a random point, some whose callback posts the next request, some that only the closing of
// all connections ends, with connections closed now and then. Each is answered exactly once.
TEST(ClientRobustnessTest, ManyRequestsWithCancellationsAreEachAnsweredOnce) {
    constexpr int kPosted = 300;
    struct Tally {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<int> calls = std::vector<int>(2 * kPosted, 0);
        int posted = 0;
        int answered = 0;
    };
    auto tally = std::make_shared<Tally>();
    ProcessorOfItsOwn client(L"Stress");
    Client* poster = &*client;
    std::mt19937 random(20261215);

    // Each request's index is taken before it is posted: a callback may come at once.
    auto post = [tally, poster](const std::wstring& path, RequestOptions options,
                                std::function<void(int, Response&)> then,
                                Request::ProgressCallback progress) {
        int index;
        {
            std::lock_guard<std::mutex> guard(tally->lock);
            index = tally->posted++;
        }
        auto request = MakeRequest(HttpUrl(path));
        if (progress) request->SetProgressCallback(std::move(progress));
        poster->Get(
            std::move(request),
            [tally, index, then = std::move(then)](Response response) {
                if (then) then(index, response);
                std::lock_guard<std::mutex> guard(tally->lock);
                ++tally->calls[index];
                ++tally->answered;
                tally->changed.notify_all();
            },
            options);
    };
    auto cancelAfter = [](int reports) -> Request::ProgressCallback {
        auto seen = std::make_shared<std::atomic<int>>(0);
        return [seen, reports](long long, long long, long long, long long) {
            return ++*seen > reports ? 1 : 0;
        };
    };

    for (int i = 0; i < kPosted; ++i) {
        const int reports = static_cast<int>(random() % 40);
        switch (random() % 6) {
            case 0:
                post(L"/bytes?n=2000", 0, nullptr, nullptr);
                break;
            case 1:
                post(L"/slow?n=40000", 0, nullptr, cancelAfter(reports));
                break;
            case 2:  // the callback drops the body unread
                post(L"/bytes?n=200000", BODY_DATA, nullptr, cancelAfter(reports + 20));
                break;
            case 3:
                post(L"/bytes?n=50000", SHARED_STREAM, nullptr, nullptr);
                break;
            case 4:  // ended by its cancellation or by the closing of all connections
                post(L"/silent", 0, nullptr, cancelAfter(reports * 10));
                break;
            default:  // the callback posts the next request from the worker thread
                post(
                    L"/bytes?n=1000", 0,
                    [post](int, Response&) { post(L"/text?body=next", 0, nullptr, nullptr); },
                    nullptr);
                break;
        }
        if (i % 60 == 59) poster->CloseAllConnectionsAndClearCache();
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::unique_lock<std::mutex> lock(tally->lock);
    while (tally->answered < tally->posted && std::chrono::steady_clock::now() < deadline) {
        // Requests to the silent path end only when their connections are closed.
        if (!tally->changed.wait_for(lock, std::chrono::seconds(2),
                                     [&] { return tally->answered == tally->posted; })) {
            lock.unlock();
            poster->CloseAllConnectionsAndClearCache();
            lock.lock();
        }
    }
    ASSERT_EQ(tally->answered, tally->posted);
    for (int i = 0; i < tally->posted; ++i) EXPECT_EQ(tally->calls[i], 1) << "request " << i;
}

}  // namespace
}  // namespace ovra::communication::async_http
