// Decoded bodies through the client against local servers: a body that decodes to a gibibyte
// from a few kilobytes costs bounded memory and still arrives whole; a cancel of any kind
// stops its decoding under way; every coding, chain of codings and framing that servers use
// arrives whole, for a reader as fast as the server and for a slower one, and so do the
// packages nginx sends compressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

#include "base/config/config.h"
#include "base/config/config_test_support.h"
#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/content_coding_test_support.h"
#include "communication/async_http/test_nginx_server.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::HttpUrl;
using test::MakeRequest;
using test::Narrow;
using test::ResidentBytes;

constexpr uint64_t kMiB = 1024 * 1024;
// The bombs' size once decoded: 64 blocks of 16 MiB.
constexpr std::size_t kBombBlocks = 64;
constexpr uint64_t kBombSize = kBombBlocks * test::kZeroBlock;
// Resident memory is looked at every so many decoded bytes.
constexpr uint64_t kSampleEvery = 16 * kMiB;

struct Bomb {
    const char* name;
    // The file's name in the server's folder and its label, as a query.
    const wchar_t* query;
};

// A gibibyte of zero bytes in under 1 KB of br, and in about 3 KB of gzip in gzip.
const Bomb kBombs[] = {
    {"br", L"name=bomb-br&label=br"},
    {"gzip, gzip", L"name=bomb-gzip-gzip&label=gzip,%20gzip"},
};

void ServeBombs() {
    static const bool written = [] {
        const auto& folder = test::TestServers().http.Folder();
        folder.Write("bomb-br", test::BrotliZeros(kBombBlocks));
        folder.Write("bomb-gzip-gzip", test::GzipZeros(kBombBlocks, true));
        return true;
    }();
    (void)written;
}

std::wstring BombUrl(const Bomb& bomb) { return HttpUrl(std::wstring(L"/file?") + bomb.query); }

// What a reader of a decoded body saw: its bytes, how many of them were not zero, the
// largest piece, the process's resident memory at its largest while it read.
struct ReadCounts {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> nonZero{0};
    std::atomic<uint64_t> largest{0};
    std::atomic<uint64_t> firstPiece{0};
    std::atomic<uint64_t> peakResident{0};

    // Counts a piece; true for the first one.
    bool Take(const char* data, std::size_t size) {
        static const std::string zeros(65536, '\0');
        for (std::size_t at = 0; at < size; at += zeros.size()) {
            const std::size_t part = std::min(zeros.size(), size - at);
            if (std::memcmp(data + at, zeros.data(), part) != 0) {
                nonZero += static_cast<uint64_t>(
                    std::count_if(data + at, data + at + part, [](char c) { return c != 0; }));
            }
        }
        const uint64_t before = bytes.fetch_add(size);
        if (size > largest) largest = size;
        if (before == 0 || before / kSampleEvery != (before + size) / kSampleEvery) {
            peakResident = std::max<uint64_t>(peakResident, ResidentBytes());
        }
        if (before != 0) return false;
        firstPiece = size;
        return true;
    }
};

// A caller's sink that keeps nothing: it counts what it gets, runs `onFirst` (on the worker's
// thread) after its first piece, and tells when the transfer let it go.
class CountingSink final : public std::iostream {
public:
    struct Shared {
        ReadCounts counts;
        std::mutex mutex;
        std::condition_variable changed;
        bool gone = false;
        // The response came, the sink in it.
        bool answered = false;

        void Answered() {
            std::lock_guard lock(mutex);
            answered = true;
            changed.notify_all();
        }
        // Until the transfer is over: the sink is gone, or the response holds it.
        bool WaitEnded() {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(60),
                                    [&] { return gone || answered; });
        }
    };

    CountingSink(std::shared_ptr<Shared> shared, std::function<void()> onFirst)
        : std::iostream(nullptr), buffer_(*shared, std::move(onFirst)), shared_(std::move(shared)) {
        rdbuf(&buffer_);
    }
    ~CountingSink() override {
        std::lock_guard lock(shared_->mutex);
        shared_->gone = true;
        shared_->changed.notify_all();
    }

private:
    class Buffer final : public std::streambuf {
    public:
        Buffer(Shared& shared, std::function<void()> onFirst)
            : shared_(shared), onFirst_(std::move(onFirst)) {}

    protected:
        std::streamsize xsputn(const char* data, std::streamsize size) override {
            if (shared_.counts.Take(data, static_cast<std::size_t>(size)) && onFirst_) onFirst_();
            return size;
        }
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char byte = traits_type::to_char_type(c);
            return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
        }

    private:
        Shared& shared_;
        std::function<void()> onFirst_;
    };

    Buffer buffer_;
    std::shared_ptr<Shared> shared_;
};

class DecodedBodyTest : public ::testing::Test {
protected:
    void TearDown() override { testing::ResetStore(); }
};

// A gibibyte decoded from a few kilobytes, into a caller's stream or read as body data: it
// arrives whole, a caller's stream gets it in pieces of tens of KiB, and the process grows by
// far less than the body, whatever the ratio.
TEST_F(DecodedBodyTest, ABodyThatDecodesToAGibibyteCostsBoundedMemory) {
    ServeBombs();
    constexpr uint64_t kLargestPiece = 256 * 1024;
    constexpr uint64_t kAllowedGrowth = 128 * kMiB;
    for (const Bomb& bomb : kBombs) {
        for (bool bodyData : {false, true}) {
            SCOPED_TRACE(std::string(bomb.name) + (bodyData ? ", body data" : ", caller's stream"));
            Client client(RequestProcessor(L"Bomb"), L"ovra-test/1.0");
            auto shared = std::make_shared<CountingSink::Shared>();
            ReadCounts& counts = shared->counts;
            const uint64_t before = ResidentBytes();
            if (!bodyData) {
                Response response = Await(
                    client.Get(MakeRequest(BombUrl(bomb)),
                               std::make_unique<CountingSink>(shared, nullptr), DECODED_BODY));
                EXPECT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
            } else {
                Response response =
                    Await(client.Get(MakeRequest(BombUrl(bomb)), BODY_DATA | DECODED_BODY));
                ASSERT_NE(response.body, nullptr) << Narrow(response.errorText);
                for (;;) {
                    const BinaryStringView chunk = response.body->CurrentChunk();
                    counts.Take(chunk.data(), chunk.size());
                    if (response.body->IsCurrentChunkTheLast()) break;
                    ASSERT_EQ(response.body->FetchNextChunk(), BodyDataChunk::Ok);
                }
            }
            EXPECT_EQ(counts.bytes.load(), kBombSize);
            EXPECT_EQ(counts.nonZero.load(), 0u);
            // Body data hands its reader chunks of its own size.
            if (!bodyData) {
                EXPECT_LE(counts.largest.load(), kLargestPiece);
            }
            const uint64_t peak = counts.peakResident;
            const uint64_t growth = peak > before ? peak - before : 0;
            EXPECT_LT(growth, kAllowedGrowth) << "grew by " << growth / kMiB << " MiB";
        }
    }
}

enum class CancelBy { ProgressCallback, ClosingConnections, ReleaseInTheSink, DestroyingClient };

// The same bodies cancelled at their first decoded piece, by each way a caller has: the
// progress callback answering stop, a close of all connections, the client's last handle
// released (by the sink itself, on the worker's thread, or by its owner while the sink
// waits). The decoding stops at once: the sink gets at most a few pieces after the cancel,
// against the whole gibibyte before; the transfer ends as a plain one cancelled so does.
TEST_F(DecodedBodyTest, ACancelStopsTheDecodingUnderWay) {
    ServeBombs();
    struct Case {
        const char* name;
        CancelBy by;
        // Bytes the sink may get after the cancel. The owner's release runs on its own thread,
        // which may lose the processor for a while between the sink's wake-up and the
        // release: the sink then gets what the worker decodes meanwhile.
        uint64_t after;
    };
    const Case cases[] = {
        {"progress callback", CancelBy::ProgressCallback, 1 * kMiB},
        {"closing all connections", CancelBy::ClosingConnections, 1 * kMiB},
        {"client released in the sink", CancelBy::ReleaseInTheSink, 1 * kMiB},
        {"client destroyed by its owner", CancelBy::DestroyingClient, 128 * kMiB},
    };
    for (const Bomb& bomb : kBombs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(bomb.name) + ", " + c.name);
            auto client = std::make_unique<Client>(RequestProcessor(L"Cancel"), L"ovra-test/1.0");
            auto stop = std::make_shared<std::atomic<bool>>(false);
            std::promise<void> firstPiece, release;
            std::function<void()> onFirst;
            switch (c.by) {
                case CancelBy::ProgressCallback:
                    onFirst = [stop] { *stop = true; };
                    break;
                case CancelBy::ClosingConnections:
                    onFirst = [&client] { client->CloseAllConnectionsAndClearCache(); };
                    break;
                case CancelBy::ReleaseInTheSink:
                    // The test's thread does not touch the client until the sink is gone.
                    onFirst = [&client] { client.reset(); };
                    break;
                case CancelBy::DestroyingClient:
                    onFirst = [&firstPiece, released = release.get_future().share()] {
                        firstPiece.set_value();
                        released.wait_for(std::chrono::seconds(60));
                    };
                    break;
            }
            auto request = MakeRequest(BombUrl(bomb));
            request->SetProgressCallback(
                [stop](long long, long long, long long, long long) { return *stop ? 1 : 0; });
            auto answer = std::make_shared<Promise<Response>>();
            Future<Response> answered = answer->GetFuture();
            auto shared = std::make_shared<CountingSink::Shared>();
            client->Get(
                std::move(request), std::make_unique<CountingSink>(shared, onFirst),
                [answer, shared](Response response) {
                    shared->Answered();
                    answer->SetValue(std::move(response));
                },
                DECODED_BODY);
            const ReadCounts& counts = shared->counts;
            uint64_t cancelledAt = 0;
            switch (c.by) {
                case CancelBy::ProgressCallback:
                case CancelBy::ClosingConnections: {
                    Response response = Await(std::move(answered));
                    EXPECT_EQ(response.status, c.by == CancelBy::ProgressCallback
                                                   ? HttpStatus::Aborted
                                                   : HttpStatus::ReceiveFailed)
                        << Narrow(response.errorText);
                    cancelledAt = counts.firstPiece;
                    break;
                }
                case CancelBy::ReleaseInTheSink:
                    // Dropped unanswered with the worker, as every transfer under way.
                    ASSERT_TRUE(shared->WaitEnded());
                    EXPECT_FALSE(shared->answered);
                    cancelledAt = counts.firstPiece;
                    break;
                case CancelBy::DestroyingClient:
                    ASSERT_EQ(firstPiece.get_future().wait_for(std::chrono::seconds(60)),
                              std::future_status::ready);
                    cancelledAt = counts.bytes;
                    release.set_value();
                    client.reset();
                    EXPECT_TRUE(shared->WaitEnded());
                    EXPECT_FALSE(shared->answered);
                    break;
            }
            EXPECT_EQ(counts.nonZero.load(), 0u);
            EXPECT_LE(cancelledAt, 256 * 1024u);
            const uint64_t after = counts.bytes - cancelledAt;
            EXPECT_LE(after, c.after) << "after the cancel: " << after / kMiB << " MiB";
            if (c.by == CancelBy::ClosingConnections) {
                // The client goes on with new connections.
                Response again = Await(client->Get(MakeRequest(HttpUrl(L"/bytes?n=1000")), 0));
                EXPECT_EQ(again.status, HttpStatus::Ok);
            }
        }
    }
}

// Every coding and chain of codings a server may label, with a length, in chunks and ended by
// the connection's close, read into a caller's stream as fast as it comes and as body data in
// small chunks, the transfer waiting for the reader again and again: the decoded body is the
// document.
TEST_F(DecodedBodyTest, EveryCodingAndFramingArrivesWhole) {
    const std::string document = test::PackageLike(3 * kMiB);
    using test::BrotliEncoded;
    using test::Deflated;
    struct Coded {
        const char* name;
        const wchar_t* label;
        std::string sent;
    };
    const Coded coded[] = {
        {"gzip", L"gzip", Deflated(document, 31)},
        {"deflate-zlib", L"deflate", Deflated(document, 15)},
        {"deflate-raw", L"deflate", Deflated(document, -15)},
        {"br", L"br", BrotliEncoded(document)},
        {"gzip-gzip", L"gzip,%20gzip", Deflated(Deflated(document, 31), 31)},
        {"gzip-br", L"gzip,br", BrotliEncoded(Deflated(document, 31))},
        {"br-gzip", L"br,%20gzip", Deflated(BrotliEncoded(document), 31)},
    };
    Client client(RequestProcessor(L"Codings"), L"ovra-test/1.0");
    for (const Coded& c : coded) {
        const std::string file = std::string("coded-") + c.name;
        test::TestServers().http.Folder().Write(file, c.sent);
        for (const wchar_t* framing : {L"length", L"chunked", L"close"}) {
            for (bool slowReader : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + Narrow(framing) +
                             (slowReader ? ", body data in small chunks" : ", caller's stream"));
                auto request =
                    MakeRequest(HttpUrl(L"/file?name=" + std::wstring(file.begin(), file.end()) +
                                        L"&label=" + c.label + L"&framing=" + framing));
                std::string body;
                if (!slowReader) {
                    Response response = Await(client.Get(std::move(request), DECODED_BODY));
                    EXPECT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
                    body = test::Body(response);
                } else {
                    Settings settings = test::TrustingSettings();
                    settings.responseMaxChunkSize = 20000;
                    settings.responseMinChunkSize = 1;
                    request->SetSettings(settings);
                    Response response =
                        Await(client.Get(std::move(request), BODY_DATA | DECODED_BODY));
                    ASSERT_NE(response.body, nullptr) << Narrow(response.errorText);
                    EXPECT_NO_THROW(body = BodyData::FetchFullBody(*response.body));
                }
                EXPECT_TRUE(body == document) << body.size() << " bytes";
            }
        }
    }
}

// nginx sending a package as it keeps it, in gzip and in br with a length, and compressing it
// as it sends it (in chunks over HTTP/1.1, up to the stream's end over HTTP/2), over HTTP/2
// and HTTP/1.1: the decoded body is the package.
TEST_F(DecodedBodyTest, PackagesNginxSendsCompressedArriveWhole) {
    ovra::test::TestNginxServer nginx;
    const std::string package = test::PackageLike(3 * kMiB);
    nginx.Folder().Write("www/package", package);
    nginx.Folder().Write("www/package.gz", test::Deflated(package, 31));
    nginx.Folder().Write("www/package.br", test::BrotliEncoded(package));
    struct Served {
        const wchar_t* path;
        const wchar_t* coding;
    };
    const Served served[] = {{L"/gzip/package", L"gzip"},
                             {L"/br/package", L"br"},
                             {L"/gzip-live/package", L"gzip"},
                             {L"/br-live/package", L"br"}};
    for (bool http2 : {true, false}) {
        Config::Instance().Set(L"Ядро.Сервер приложений.ИспользоватьHTTP2",
                               http2 ? L"true" : L"false");
        Client client(RequestProcessor(L"Nginx"), L"ovra-test/1.0");
        for (const Served& s : served) {
            SCOPED_TRACE(Narrow(s.path) + (http2 ? ", HTTP/2" : ", HTTP/1.1"));
            Response response = Await(client.Get(
                MakeRequest(L"https://127.0.0.1:" + std::to_wstring(nginx.Port()) + s.path),
                DECODED_BODY));
            EXPECT_EQ(response.status, HttpStatus::Ok) << Narrow(response.errorText);
            const auto coding = response.headers.TryGet(L"Content-Encoding");
            EXPECT_TRUE(coding && std::wstring(coding->data(), coding->size()) == s.coding);
            const std::string body = test::Body(response);
            EXPECT_TRUE(body == package) << body.size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace ovra::communication::async_http
