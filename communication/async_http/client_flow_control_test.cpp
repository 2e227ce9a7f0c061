// Flow control: a reader slower than the server holds the transfer back instead of making
// the process keep the body in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/config/config.h"
#include "base/config/config_test_support.h"
#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::HttpUrl;
using test::MakeRequest;
using test::ResidentBytes;

TEST(ClientFlowControlTest, SlowReaderOfALargeBodyKeepsMemoryBounded) {
    testing::ResetStore();
    constexpr uint64_t kBodySize = 500ull * 1000 * 1000;
    constexpr uint64_t kAllowedGrowth = 96ull * 1024 * 1024;
    RequestProcessor processor(L"FlowControl");
    Client client(processor, L"ovra-test");
    const uint64_t before = ResidentBytes();
    Response response = Await(
        client.Get(MakeRequest(HttpUrl(L"/bytes?n=" + std::to_wstring(kBodySize))), BODY_DATA));
    ASSERT_NE(response.body, nullptr);
    BodyData& body = *response.body;

    uint64_t offset = 0;
    uint64_t peak = before;
    bool intact = true;
    for (;;) {
        const BinaryStringView chunk = body.CurrentChunk();
        // Checking every byte makes this reader slower than the local server.
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            intact &= chunk[i] == ovra::test::PatternByte(offset + i);
        }
        offset += chunk.size();
        peak = std::max(peak, ResidentBytes());
        if (body.IsCurrentChunkTheLast()) break;
        ASSERT_EQ(body.FetchNextChunk(), BodyDataChunk::Ok);
    }
    EXPECT_EQ(offset, kBodySize);
    EXPECT_TRUE(intact);
    EXPECT_LT(peak - before, kAllowedGrowth)
        << "grew by " << (peak - before) / 1024 / 1024 << " MiB";
}

TEST(ClientFlowControlTest, TransferPausedForTheReaderIsNotAStall) {
    testing::ResetStore();
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout", L"200");
    RequestProcessor processor(L"PausedReader");
    Client client(processor, L"ovra-test");
    Settings settings;
    settings.responseMaxChunkSize = 64 * 1024;
    settings.responseMinChunkSize = 1;
    const std::size_t size = 2 * 1024 * 1024;
    auto request = std::make_unique<Request>(HttpUrl(L"/bytes?n=" + std::to_wstring(size)));
    request->SetSettings(settings);
    Response response = Await(client.Get(std::move(request), BODY_DATA));
    ASSERT_NE(response.body, nullptr);
    // The reader takes a break longer than the stall limit while the transfer waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::string body;
    EXPECT_NO_THROW(body = BodyData::FetchFullBody(*response.body));
    EXPECT_TRUE(body == test::Pattern(size));
    testing::ResetStore();
}

}  // namespace
}  // namespace ovra::communication::async_http
