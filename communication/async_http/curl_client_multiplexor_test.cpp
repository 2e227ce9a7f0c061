#include "communication/async_http/curl_client_multiplexor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "communication/async_http/client_test_support.h"

namespace ovra::communication {
namespace {

using async_http::test::HttpUrl;

struct Answers {
    std::vector<HttpStatus> statuses;
};

void AddGet(CurlClientMultiplexor& multiplexor, const std::wstring& url, Answers& answers) {
    auto request = std::make_unique<async_http::Request>(url);
    request->SetSettings(async_http::Settings());
    multiplexor.Add(
        L"agent", std::move(request), GET, std::make_unique<std::stringstream>(),
        [&answers](async_http::Response response) { answers.statuses.push_back(response.status); },
        nullptr, log::ThreadContext::Get(), nullptr, 0);
}

TEST(CurlClientMultiplexorTest, RequestsRunToTheirAnswerAndLeaveThePassAfter) {
    CurlClientMultiplexor multiplexor{std::weak_ptr<async_http::CurlWorker>()};
    Answers answers;
    AddGet(multiplexor, HttpUrl(L"/status?code=200"), answers);
    AddGet(multiplexor, HttpUrl(L"/status?code=404"), answers);
    EXPECT_TRUE(multiplexor.HasActiveRequests());
    while (answers.statuses.size() < 2) multiplexor.Perform(200);
    EXPECT_EQ(multiplexor.RunningCount(), 0u);
    // A finished request leaves the list at the start of the next pass; until then it keeps
    // the worker awake.
    EXPECT_GE(multiplexor.RequestCount(), 1u);
    EXPECT_TRUE(multiplexor.HasActiveRequests());
    multiplexor.Perform(0);
    EXPECT_EQ(multiplexor.RequestCount(), 0u);
    EXPECT_FALSE(multiplexor.HasActiveRequests());
}

TEST(CurlClientMultiplexorTest, CloseAllConnectionsAnswersEveryLiveRequest) {
    CurlClientMultiplexor multiplexor{std::weak_ptr<async_http::CurlWorker>()};
    Answers answers;
    for (int i = 0; i < 3; ++i) AddGet(multiplexor, HttpUrl(L"/silent"), answers);
    while (multiplexor.RunningCount() < 3) multiplexor.Perform(0);
    multiplexor.CloseAllConnections();
    EXPECT_EQ(answers.statuses, std::vector<HttpStatus>(3, HttpStatus::ConnectFailed));
    EXPECT_EQ(multiplexor.RequestCount(), 0u);
    EXPECT_EQ(multiplexor.RunningCount(), 0u);
    // The new multi handle runs new requests.
    AddGet(multiplexor, HttpUrl(L"/"), answers);
    while (answers.statuses.size() < 4) multiplexor.Perform(200);
    EXPECT_EQ(answers.statuses.back(), HttpStatus::Ok);
}

TEST(CurlClientMultiplexorTest, WakeupEndsTheWaitAndIsDrained) {
    CurlClientMultiplexor multiplexor{std::weak_ptr<async_http::CurlWorker>()};
    multiplexor.Wakeup();
    multiplexor.Wakeup();        // one byte is enough
    multiplexor.Perform(60000);  // returns at once thanks to the pending byte
    Answers answers;
    AddGet(multiplexor, HttpUrl(L"/"), answers);
    while (answers.statuses.empty()) multiplexor.Perform(200);
    EXPECT_EQ(answers.statuses.front(), HttpStatus::Ok);
}

TEST(CurlClientMultiplexorTest, WakeupOnThePerformingThreadCutsTheComingWaitOnly) {
    constexpr int kDay = 24 * 60 * 60 * 1000;  // a lost wake-up hangs the test
    CurlClientMultiplexor multiplexor{std::weak_ptr<async_http::CurlWorker>()};
    multiplexor.Perform(0);  // this thread now runs the passes
    // As a callback inside a pass posting the next task: the pass must not wait.
    multiplexor.Wakeup();
    multiplexor.Perform(kDay);
    // Another thread's wake-up still ends the wait once this thread's own ones are done.
    multiplexor.Wakeup();
    multiplexor.Perform(0);
    std::thread([&multiplexor] { multiplexor.Wakeup(); }).join();
    multiplexor.Perform(kDay);
    Answers answers;
    AddGet(multiplexor, HttpUrl(L"/"), answers);
    while (answers.statuses.empty()) multiplexor.Perform(200);
    EXPECT_EQ(answers.statuses.front(), HttpStatus::Ok);
}

TEST(CurlClientMultiplexorTest, PlatformQueriesAnswerNothing) {
    std::wstring proxy = L"unchanged", bypass = L"unchanged";
    EXPECT_FALSE(GetProxyForUrl(L"http://example.test/", proxy, bypass));
    EXPECT_EQ(proxy, L"unchanged");
    EXPECT_EQ(bypass, L"unchanged");
    SetWinInetMaxConnsPerServer(4);
}

}  // namespace
}  // namespace ovra::communication
