/*
 * Runs real transfers through handles leased from the process-wide cache, against one local server
 * shared by the fixture's tests. The key only selects a handle while the URL decides where the
 * transfer goes, so the keys carry made-up hosts, different in each test, and no test picks up
 * another's idle handle. Reuse shows in a handle's address or in the use count of a shared pointer
 * copied during the lease.
 */
#include "communication/async_http/curl_handle.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"
#include "communication/async_http/curl_error.h"
#include "communication/async_http/test_http_server.h"

namespace ovra::communication {
namespace {

// libcurl may deliver a body in several calls, hence the append; returning another count than it
// passed would fail the transfer.
size_t AppendToBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Runs the transfer and returns the body; failures throw as CheckResult throws them.
std::string Perform(CurlHandle& handle, const std::string& url) {
    std::string body;
    curl_easy_setopt(handle.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.easy, CURLOPT_WRITEFUNCTION, &AppendToBody);
    // The handle still holds this pointer to a local after the return, so each transfer must set
    // it anew.
    curl_easy_setopt(handle.easy, CURLOPT_WRITEDATA, &body);
    CurlHandle::CheckResult(&handle, curl_easy_perform(handle.easy));
    return body;
}

CurlHandleCacheKey KeyFor(const wchar_t* host, unsigned long port = 0) {
    CurlHandleCacheKey key;
    key.host = host;
    key.port = port;
    key.scheme = L"http";
    return key;
}

class CurlHandleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test::TestHttpServer(); }
    static void TearDownTestSuite() { delete server; }
    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
    }
    static test::TestHttpServer* server;
};
test::TestHttpServer* CurlHandleTest::server = nullptr;

TEST_F(CurlHandleTest, LeaseReturnsTheHandleUnderItsKey) {
    const CurlHandleCacheKey key = KeyFor(L"lease.test", 1);
    CurlHandle* first = nullptr;
    {
        CurlHandleLease lease = GetCurlHandleCache().Take(key);
        first = lease.get();
        EXPECT_NE(Perform(*lease, Url("/a")).find("Host: 127.0.0.1"), std::string::npos);
    }
    {
        CurlHandleLease again = GetCurlHandleCache().Take(key);
        EXPECT_EQ(again.get(), first);
        // The port is part of the key: 2 finds no idle handle, so a new one is made.
        CurlHandleLease other = GetCurlHandleCache().Take(KeyFor(L"lease.test", 2));
        EXPECT_NE(other.get(), first);
    }
}

TEST_F(CurlHandleTest, LeaseEndWritesTheTraceOnce) {
    testing::SetLogLevel(L"отладочный");
    testing::LogCapture log;
    {
        CurlHandleLease lease = GetCurlHandleCache().Take(KeyFor(L"trace.test"));
        Perform(*lease, Url("/traced"));
        lease->LogTrace(HttpStatus::NotFound);  // the request wrote it with its own status
        // The lease's end calls LogTrace again with Ok; the log must still hold just the trace of
        // the first transfer.
        Perform(*lease, Url("/untraced"));
    }
    testing::ResetStore();
    std::vector<std::wstring> traces;
    for (const std::wstring& message : log.Messages()) {
        if (message.rfind(L"[http]", 0) == 0) traces.push_back(message);
    }
    // An assertion that stops the test, since the next lines index the first element.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find(L"GET /traced HTTP/1.1"), std::wstring::npos);
    EXPECT_NE(traces[0].find(L"\tCURLINFO_TOTAL_TIME "), std::wstring::npos);
}

TEST_F(CurlHandleTest, ConcurrentLeasesKeepTheYoungerHandle) {
    const CurlHandleCacheKey key = KeyFor(L"concurrent.test");
    CurlHandle* younger = nullptr;
    {
        // The leases end in reverse order: the newer handle is stored first, then the older one
        // finds an entry whose createdTicks is not smaller than its own and is dropped.
        CurlHandleLease older = GetCurlHandleCache().Take(key);
        CurlHandleLease newer = GetCurlHandleCache().Take(key);
        EXPECT_NE(older.get(), newer.get());
        younger = newer.get();
    }
    CurlHandleLease taken = GetCurlHandleCache().Take(key);
    EXPECT_EQ(taken.get(), younger);
}

TEST_F(CurlHandleTest, FailedClearedAndCertificateHandlesAreNotReused) {
    {
        const CurlHandleCacheKey key = KeyFor(L"failed.test");
        // This copy keeps the handle alive past its lease; had the cache taken it back, the count
        // below would be 2.
        std::shared_ptr<CurlHandle> failed;
        {
            CurlHandleLease lease = GetCurlHandleCache().Take(key);
            failed = lease.Shared();
            // Port 1 on the loopback: nobody listens.
            try {
                Perform(*lease, "http://127.0.0.1:1/");
                ADD_FAILURE() << "connected to port 1";
            } catch (const CurlError& error) {
                EXPECT_EQ(error.ErrorCode(), CURLE_COULDNT_CONNECT);
            }
        }
        EXPECT_EQ(failed.use_count(), 1);  // not taken back
    }
    {
        const CurlHandleCacheKey key = KeyFor(L"cleared.test");
        std::shared_ptr<CurlHandle> watched;
        {
            CurlHandleLease lease = GetCurlHandleCache().Take(key);
            watched = lease.Shared();
            // Moves the cache's epoch past this handle's createdTicks, so Put refuses it when the
            // lease ends.
            ClearConnectionsCache();
        }
        EXPECT_EQ(watched.use_count(), 1);  // not taken back
    }
    {
        CurlHandleCacheKey key = KeyFor(L"certificate.test");
        // A default-constructed certificate is enough, as Take and Put test only whether one is
        // present.
        key.clientCertificate.emplace();
        std::shared_ptr<CurlHandle> watched;
        { watched = GetCurlHandleCache().Take(key).Shared(); }
        EXPECT_EQ(watched.use_count(), 1);
    }
}

TEST(CurlHandleCacheKey, OrderSeparatesProxyAndCertificate) {
    CurlHandleCacheKey plain = KeyFor(L"h");
    CurlHandleCacheKey proxied = plain;
    // A set address already sorts after an absent one, before any text is compared.
    proxied.proxyAddress = L"";
    CurlHandleCacheKey certified = plain;
    certified.clientCertificate.emplace();
    for (const auto* other : {&proxied, &certified}) {
        EXPECT_TRUE(plain < *other);
        EXPECT_FALSE(*other < plain);
    }
    EXPECT_FALSE(plain < plain);
    CurlHandleCacheKey otherType = proxied;
    otherType.proxyType = 5;
    EXPECT_TRUE(proxied < otherType);
}

TEST_F(CurlHandleTest, FirstByteWatchEndsASilentServer) {
    CurlHandleLease lease = GetCurlHandleCache().Take(KeyFor(L"silent.test"));
    // Only the first-byte limit is on: with nothing received and no upload left, CheckStall throws
    // once more than 300 ms pass. Progress keeps that exception and CheckResult raises it in place
    // of libcurl's abort code.
    lease->SetTimeouts(0, 0, 300, 0);
    try {
        Perform(*lease, Url("/silent"));
        ADD_FAILURE() << "the silent server answered";
    } catch (const CurlError& error) {
        EXPECT_EQ(error.ErrorCode(), CURLE_OPERATION_TIMEDOUT);
    }
}

TEST_F(CurlHandleTest, StallWatchEndsAStalledDownload) {
    CurlHandleLease lease = GetCurlHandleCache().Take(KeyFor(L"stall.test"));
    lease->SetTimeouts(0, 0, 0, 300);
    try {
        Perform(*lease, Url("/stall"));
        ADD_FAILURE() << "the stalled download finished";
    } catch (const CurlError& error) {
        EXPECT_EQ(error.ErrorCode(), CURLE_OPERATION_TIMEDOUT);
    }
    // The watch recorded these 1000 bytes before the silence, so it was the stall limit that ran
    // out, not the first-byte one.
    EXPECT_EQ(lease->lastDownloaded, 1000);
}

TEST_F(CurlHandleTest, ProgressCallbacks) {
    CurlHandleLease lease = GetCurlHandleCache().Take(KeyFor(L"progress.test"));
    lease->SetTimeouts(10000, 0, 0, 0);
    EXPECT_TRUE(lease->progressCallbacks.empty());
    // The 7 itself is lost: libcurl reports any non-zero result as its own abort code.
    lease->AddProgressCallback([](long long, long long, long long, long long) { return 7; },
                               nullptr);
    try {
        Perform(*lease, Url("/a"));
        ADD_FAILURE() << "not aborted";
    } catch (const CurlError& error) {
        EXPECT_EQ(error.ErrorCode(), CURLE_ABORTED_BY_CALLBACK);
    }
    // Without this the first callback would still run ahead of the new one, and its 7 would end
    // the round before the throw.
    lease->ResetProgress();
    lease->AddProgressCallback([](long long, long long, long long,
                                  long long) -> int { throw Exception(L"caller gave up"); },
                               nullptr);
    try {
        Perform(*lease, Url("/a"));
        ADD_FAILURE() << "not aborted";
    } catch (const Exception& error) {
        // CurlError is an Exception too, so the message is what proves that the callback's own
        // exception came through.
        EXPECT_EQ(error.ErrorMessage(), L"caller gave up");
    }
}

}  // namespace
}  // namespace ovra::communication
