#include "communication/client/http_downloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "base/config/config_test_support.h"
#include "base/text/url_utils.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/test_nginx_server.h"

namespace ovra::communication {
namespace {

using async_http::test::HttpsUrl;
using async_http::test::Narrow;

// A client that accepts the test server's certificate.
std::unique_ptr<HTTPClient> TrustingDownloaderClient() {
    auto client = std::make_unique<HTTPClient>(L"DownloaderTest/1.0");
    ServerAuthOptions options;
    options.ignoreSslErrors = true;
    client->SetServerOptions(options);
    return client;
}

// The document of "/doc" in the given version.
std::string Document(std::size_t size, int version = 1) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = ovra::test::PatternByte(i + (version - 1) * 1000);
    }
    return bytes;
}

// A request counter's key that no other download shares.
std::wstring FreshKey() {
    static int next = 0;
    return std::to_wstring(::getpid()) + L"-" + std::to_wstring(++next);
}

// A "/doc" address whose request counter no other download shares.
std::wstring DocUrl(const std::wstring& query) {
    return HttpsUrl(L"/doc?key=" + FreshKey() + L"&" + query);
}

// How many requests the server saw that named the key.
int RequestsSeen(const std::wstring& key) {
    std::ostringstream out;
    EXPECT_EQ(TrustingDownloaderClient()->Get(HttpsUrl(L"/requests?key=" + key), out),
              HttpStatus::Ok);
    return std::stoi(out.str());
}

// Everything the stream gives until its end or its failure.
std::string ReadWhatComes(std::istream& stream) {
    std::string bytes;
    char buffer[8192];
    stream.exceptions(std::ios_base::badbit);
    try {
        while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
            bytes.append(buffer, static_cast<std::size_t>(stream.gcount()));
        }
    } catch (const std::exception&) {
        // A failed resumption: what was read so far is the result.
    }
    return bytes;
}

bool IsPrefixOf(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// Every value of the header, in order.
std::vector<std::wstring> ValuesOf(const HttpHeaders& headers, const wchar_t* name) {
    std::vector<std::wstring> values;
    headers.ForEachValueOf(name,
                           [&](const StringView& value) { values.push_back(value.to_string()); });
    return values;
}

// A destination with room for `room` bytes: it refuses the bytes beyond, as a full disk.
class DestinationWithRoom : public std::streambuf {
public:
    explicit DestinationWithRoom(std::size_t room) : room_(room) {}

protected:
    std::streamsize xsputn(const char*, std::streamsize size) override {
        if (static_cast<std::size_t>(size) > room_) return 0;
        room_ -= static_cast<std::size_t>(size);
        return size;
    }
    int_type overflow(int_type byte) override {
        return xsputn(nullptr, 1) == 1 ? traits_type::not_eof(byte) : traits_type::eof();
    }

private:
    std::size_t room_;
};

struct Result {
    HttpStatus status;
    std::string bytes;
};

enum class Form { Stream, Callback, Resuming };

const char* Name(Form form) {
    switch (form) {
        case Form::Stream:
            return "stream";
        case Form::Callback:
            return "callback";
        case Form::Resuming:
            return "resuming stream";
    }
    return "";
}

Result Fetch(HTTPDownloader& downloader, Form form, const std::wstring& url) {
    Result result{HttpStatus::Ok, {}};
    switch (form) {
        case Form::Stream: {
            std::stringstream out;
            result.status = downloader.Download(url, out, nullptr);
            result.bytes = out.str();
            break;
        }
        case Form::Callback:
            result.status = downloader.Download(
                url, [&](const char* data, unsigned long size) { result.bytes.append(data, size); },
                nullptr);
            break;
        case Form::Resuming: {
            HTTPClient::ResponsePair pair = downloader.Download(url);
            result.status = pair.first;
            if (pair.second) result.bytes = ReadWhatComes(*pair.second);
            break;
        }
    }
    return result;
}

TEST(HttpDownloaderTest, ConstructorNormalisesNegativeCounts) {
    HTTPDownloader unlimited(-1, -5, boost::none);
    EXPECT_EQ(unlimited.Retries(), INT_MAX);
    EXPECT_EQ(unlimited.DelayMs(), 0);
    HTTPDownloader plain(nullptr, StopRule(), 3, 7);
    EXPECT_EQ(plain.Retries(), 3);
    EXPECT_EQ(plain.DelayMs(), 7);
}

TEST(HttpDownloaderTest, DownloadBrokenThreeTimesCompletesWithTheRightBytes) {
    const std::size_t size = 300000;
    const std::string expected = Document(size);
    for (Form form : {Form::Stream, Form::Callback, Form::Resuming}) {
        SCOPED_TRACE(Name(form));
        HTTPDownloader downloader(TrustingDownloaderClient(), 3, 1, boost::none);
        const Result result = Fetch(downloader, form, DocUrl(L"n=300000&drops=3&cut=40000"));
        EXPECT_TRUE(HTTPClient::IsHttpStatusSuccess(result.status)) << int(result.status);
        EXPECT_EQ(result.bytes.size(), size);
        EXPECT_TRUE(result.bytes == expected) << "the bytes differ from the document";
        EXPECT_FALSE(downloader.Client().Headers().IsSet(L"Range"));
    }
}

// A document kept compressed on the server, sent as stored ("Content-Encoding: gzip", the
// stored length, ranges over the stored bytes): whole or cut, the download ends with the
// stored bytes, counted and resumed as the server counts them, also for a caller whose client
// accepts gzip. Every status is tried again, so only a wrong count or offset ends the
// download early. The caller's headers are as before afterwards.
TEST(HttpDownloaderTest, DocumentStoredCompressedArrivesWholeAsStored) {
    const std::string document = Document(300000);
    struct Case {
        const char* name;
        const wchar_t* query;
        const wchar_t* callersEncoding;
    };
    const Case cases[] = {
        {"whole", L"n=300000&gzip=1", nullptr},
        {"cut once", L"n=300000&gzip=1&drops=1&cut=700", nullptr},
        {"cut once, gzip accepted by the caller", L"n=300000&gzip=1&drops=1&cut=700", L"gzip"},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Stream, Form::Callback, Form::Resuming}) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(form));
            HTTPDownloader downloader(TrustingDownloaderClient(), 3, 1, std::set<HttpStatus>{});
            HttpHeaders headers;
            if (c.callersEncoding) headers.Add(L"Accept-Encoding", c.callersEncoding);
            downloader.Client().SetHeaders(headers);
            const Result result = Fetch(downloader, form, DocUrl(c.query));
            EXPECT_TRUE(HTTPClient::IsHttpStatusSuccess(result.status)) << int(result.status);
            EXPECT_TRUE(async_http::test::Gunzip(result.bytes) == document)
                << result.bytes.size() << " bytes";
            const auto encoding = downloader.Client().Headers().TryGet(L"Accept-Encoding");
            EXPECT_EQ(encoding ? encoding->to_string() : L"",
                      c.callersEncoding ? c.callersEncoding : L"");
            EXPECT_EQ(downloader.Client().Headers().Count(), headers.Count());
        }
    }
}

// A destination that fills up in the middle of a retry: its exception reaches the caller,
// and the client's headers are as the caller set them, so the next download through the
// downloader fetches the whole document again.
TEST(HttpDownloaderTest, DestinationThatThrowsLeavesTheClientAsTheCallerSetIt) {
    constexpr std::size_t kRoom = 100000;
    for (Form form : {Form::Stream, Form::Callback}) {
        SCOPED_TRACE(Name(form));
        HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
        HttpHeaders headers;
        headers.Add(L"Accept-Encoding", L"gzip");
        downloader.Client().SetHeaders(headers);
        // The first attempt is cut where the room ends; the retry asks for the rest.
        const std::wstring url = DocUrl(L"n=200000&drops=1&cut=100000");
        if (form == Form::Stream) {
            DestinationWithRoom room(kRoom);
            std::ostream out(&room);
            out.exceptions(std::ios_base::badbit);
            EXPECT_THROW(downloader.Download(url, out, nullptr), std::ios_base::failure);
        } else {
            std::size_t held = 0;
            const auto sink = [&](const char*, unsigned long size) {
                if (held + size > kRoom) throw std::runtime_error("no space left");
                held += size;
            };
            EXPECT_THROW(downloader.Download(url, sink, nullptr), std::runtime_error);
        }
        EXPECT_EQ(ValuesOf(downloader.Client().Headers(), L"Accept-Encoding"),
                  std::vector<std::wstring>{L"gzip"});
        EXPECT_FALSE(downloader.Client().Headers().IsSet(L"Range"));

        const Result result = Fetch(downloader, form, DocUrl(L"n=200000"));
        EXPECT_EQ(result.status, HttpStatus::Ok);
        EXPECT_EQ(result.bytes.size(), 200000u);
        EXPECT_TRUE(result.bytes == Document(200000));
    }
}

// However many "Accept-Encoding" lines the caller's client holds, an attempt sends one, for
// the identity encoding alone: decoding is off, so an encoded body would be stored as the
// document. The caller's lines are back afterwards.
TEST(HttpDownloaderTest, AttemptsAcceptOnlyTheIdentityEncoding) {
    const std::vector<std::wstring> callers = {L"identity", L"gzip"};
    for (Form form : {Form::Stream, Form::Callback, Form::Resuming}) {
        SCOPED_TRACE(Name(form));
        HTTPDownloader downloader(TrustingDownloaderClient(), 0, 0, boost::none);
        HttpHeaders headers;
        for (const std::wstring& value : callers) headers.Add(L"Accept-Encoding", value);
        downloader.Client().SetHeaders(headers);
        const Result result = Fetch(downloader, form, HttpsUrl(L"/echo"));
        EXPECT_EQ(result.status, HttpStatus::Ok);
        std::vector<std::string> sent;
        std::istringstream lines(result.bytes);
        for (std::string line; std::getline(lines, line);) {
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (line.rfind("accept-encoding:", 0) == 0) sent.push_back(line);
        }
        EXPECT_EQ(sent, std::vector<std::string>{"accept-encoding: identity"}) << result.bytes;
        EXPECT_EQ(ValuesOf(downloader.Client().Headers(), L"Accept-Encoding"), callers);
    }
}

// The stream's resumption runs out of retries: the pending read fails, and the next read
// resumes again from the end of what has arrived, so a reader that goes on gets the document.
TEST(HttpDownloaderTest, StreamResumesAgainOnTheNextReadAfterAFailedResumption) {
    const std::size_t size = 300000;
    HTTPDownloader downloader(TrustingDownloaderClient(), 1, 0, boost::none);
    HTTPClient::ResponsePair pair = downloader.Download(DocUrl(L"n=300000&drops=4&cut=40000"));
    ASSERT_EQ(pair.first, HttpStatus::Ok);
    ASSERT_NE(pair.second, nullptr);
    std::istream& stream = *pair.second;
    std::string bytes;
    int failures = 0;
    char buffer[1000];
    while (failures < 10) {
        stream.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (stream.bad()) {
            ++failures;
            stream.clear();
            stream.seekg(static_cast<std::streamoff>(bytes.size()));
        } else if (!stream) {
            break;
        }
    }
    EXPECT_GE(failures, 1);
    EXPECT_EQ(bytes.size(), size);
    EXPECT_TRUE(bytes == Document(size));
}

// A server error between the pieces is retried; its body never reaches the document.
TEST(HttpDownloaderTest, ErrorAnswerWhileResumingIsRetried) {
    for (Form form : {Form::Stream, Form::Callback, Form::Resuming}) {
        SCOPED_TRACE(Name(form));
        HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
        const Result result =
            Fetch(downloader, form, DocUrl(L"n=100000&drops=1&cut=30000&fail=1,2"));
        EXPECT_TRUE(HTTPClient::IsHttpStatusSuccess(result.status)) << int(result.status);
        EXPECT_TRUE(result.bytes == Document(100000));
    }
}

// The ways to the test server: straight, over HTTP/1.1, and through nginx in front of it,
// over HTTP/2 and over HTTP/1.1.
struct ServerRoute {
    const char* name;
    bool throughNginx;
    bool http2;
};
constexpr ServerRoute kServerRoutes[] = {
    {"straight, HTTP/1.1", false, false},
    {"nginx in front, HTTP/2", true, true},
    {"nginx in front, HTTP/1.1", true, false},
};

// Started on first use, stopped at exit (before the test server behind it).
const ovra::test::TestNginxServer& FrontNginx() {
    static const ovra::test::TestNginxServer nginx(
        "https://127.0.0.1:" + std::to_string(async_http::test::TestServers().https.Port()));
    return nginx;
}

// The address of `path` (with its query) by the route; the HTTP version the route stands for
// is asked of every request from here on.
std::wstring UrlBy(const ServerRoute& route, const std::wstring& path) {
    Config::Instance().Set(L"Ядро.Сервер приложений.ИспользоватьHTTP2",
                           route.http2 ? L"true" : L"false");
    if (!route.throughNginx) return HttpsUrl(path);
    return L"https://127.0.0.1:" + std::to_wstring(FrontNginx().Port()) + L"/upstream" + path;
}

class HttpDownloaderErrorTest : public ::testing::Test {
protected:
    void TearDown() override { testing::ResetStore(); }
};

// An error answer's page is never the document: it reaches neither form's destination, and
// the attempt goes by the status alone, so a retry that brings the document leaves exactly
// the document, even after a page longer than it. A range the server refuses ends the
// download at once with its 416, though the stop rule would try a 416 again; every other
// error answer is asked again as the stop rule says.
TEST_F(HttpDownloaderErrorTest, AnErrorPageNeverReachesTheDestination) {
    const struct {
        const char* name;
        const wchar_t* path;
        const wchar_t* callersRange;
        HttpStatus status;
        std::string bytes;
        int requests;
    } cases[] = {
        {"busy once", L"/doc?n=1000&fail=0", nullptr, HttpStatus::Ok, Document(1000), 2},
        {"busy once, a range of the caller's", L"/doc?n=1000&fail=0", L"bytes=100-",
         HttpStatus::PartialContent, Document(1000).substr(100), 2},
        {"busy once, a page longer than the document", L"/doc?n=6&fail=0&page=197", nullptr,
         HttpStatus::Ok, Document(6), 2},
        // Dropped while it still arrives.
        {"busy once, a page of 900 kB", L"/doc?n=1000&fail=0&page=900000", nullptr, HttpStatus::Ok,
         Document(1000), 2},
        {"busy for good", L"/doc?n=1000&fail=0,1,2,3", nullptr, HttpStatus::ServiceUnavailable, "",
         4},
        {"not found", L"/status?code=404", nullptr, HttpStatus::NotFound, "", 1},
        {"not found, a range of the caller's", L"/status?code=404", L"bytes=100-",
         HttpStatus::NotFound, "", 1},
        {"a whole document asked from its end", L"/doc?n=6", L"bytes=6-",
         HttpStatus::RangeNotSatisfiable, "", 1},
        {"a range refused without a Content-Range", L"/text?code=416&body=refused", L"bytes=6-",
         HttpStatus::RangeNotSatisfiable, "", 1},
    };
    for (const ServerRoute& route : kServerRoutes) {
        for (const auto& c : cases) {
            for (Form form : {Form::Stream, Form::Callback}) {
                SCOPED_TRACE(std::string(route.name) + ", " + c.name + ", " + Name(form));
                HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
                if (c.callersRange) {
                    HttpHeaders headers;
                    headers.Add(L"Range", c.callersRange);
                    downloader.Client().SetHeaders(headers);
                }
                const std::wstring key = FreshKey();
                const Result result =
                    Fetch(downloader, form, UrlBy(route, c.path + (L"&key=" + key)));
                EXPECT_EQ(result.status, c.status) << int(result.status);
                EXPECT_TRUE(result.bytes == c.bytes) << result.bytes.size() << " bytes";
                EXPECT_EQ(RequestsSeen(key), c.requests);
                // HTTP/2 status lines carry no reason phrase.
                const auto& reason = downloader.Client().ReasonPhrase();
                EXPECT_EQ(reason && reason->empty(), route.http2);
            }
        }
    }
}

TEST(HttpDownloaderTest, RetriesEndWhenTheCountOrTheTimeIsUsedUp) {
    const struct {
        const char* name;
        int retries;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"too few retries", 2, kDefaultRetryTimeLimit},
        {"no time for retries", 5, std::chrono::milliseconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPDownloader downloader(TrustingDownloaderClient(), c.retries, 0, boost::none);
        downloader.SetRetryTimeLimit(c.limit);
        const Result result = Fetch(downloader, Form::Stream, DocUrl(L"n=100000&drops=3&cut=1000"));
        EXPECT_EQ(result.status, HttpStatus::PartialFile);
        EXPECT_TRUE(IsPrefixOf(result.bytes, Document(100000)));
    }
}

// Answers that do not continue the bytes already received: a changed document, a range
// that starts elsewhere, a range ignored. Bytes of two answers are never joined: a stream
// starts again from its first byte, a callback (which cannot take bytes back) ends as 416.
TEST(HttpDownloaderTest, AnswersThatDoNotContinueTheBytesAreNeverSpliced) {
    const std::size_t size = 100000;
    const struct {
        const char* name;
        const wchar_t* query;
        int finalVersion;
    } servers[] = {
        {"document changed", L"n=100000&drops=1&cut=30000&change=1", 2},
        {"wrong Content-Range", L"n=100000&drops=1&cut=30000&range=wrong", 1},
        {"range ignored", L"n=100000&drops=1&cut=30000&range=ignore", 1},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        {
            SCOPED_TRACE("stream");
            HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
            const Result result = Fetch(downloader, Form::Stream, DocUrl(server.query));
            EXPECT_TRUE(HTTPClient::IsHttpStatusSuccess(result.status)) << int(result.status);
            EXPECT_TRUE(result.bytes == Document(size, server.finalVersion));
        }
        for (Form form : {Form::Callback, Form::Resuming}) {
            SCOPED_TRACE(Name(form));
            HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
            const Result result = Fetch(downloader, form, DocUrl(server.query));
            if (form == Form::Callback) {
                EXPECT_EQ(result.status, HttpStatus::RangeNotSatisfiable);
                EXPECT_EQ(result.bytes.size(), 30000u);
            } else {
                // The reader's pending read fails instead of returning other bytes.
                EXPECT_LE(result.bytes.size(), 30000u);
            }
            EXPECT_TRUE(IsPrefixOf(result.bytes, Document(size)));
        }
    }
}

TEST(HttpDownloaderTest, ContentRangeBeyondWhatTheTypesHoldIsAMismatch) {
    const struct {
        const char* code;
        const char* range;
    } answers[] = {
        {"200", "bytes 0-9223372036854775807/9223372036854775808"},
        {"206", "bytes 0-9223372036854775807/9223372036854775808"},
        {"200", "bytes 0-9223372036854775807/9223372036854775807"},
        {"206", "bytes 0-9223372036854775807/*"},
        {"206", "bytes 0-4/18446744073709551621"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(std::string(answer.code) + " " + answer.range);
        std::wstring range;
        str_utils::UrlEncode(std::string(answer.range), range);
        const std::wstring url =
            HttpsUrl(L"/text?body=hello&code=" + std::wstring(answer.code, answer.code + 3) +
                     L"&range=" + range);
        HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
        const Result result = Fetch(downloader, Form::Stream, url);
        EXPECT_FALSE(HTTPClient::IsHttpStatusSuccess(result.status)) << int(result.status);
    }
}

TEST(HttpDownloaderTest, ChangedDocumentReplacesItsEarlierBytesInTheStream) {
    // Written: 30000 bytes of version 1, then version 2 from its start; both are as long, so
    // the stream holds exactly version 2.
    HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
    std::stringstream out;
    out << "kept";
    const HttpStatus status =
        downloader.Download(DocUrl(L"n=50000&drops=1&cut=30000&change=1"), out, nullptr);
    EXPECT_EQ(status, HttpStatus::Ok);
    EXPECT_TRUE(out.str() == "kept" + Document(50000, 2));
}

TEST(HttpDownloaderTest, ChangedDocumentShorterThanWrittenIsNotASuccess) {
    // Written: 30000 bytes of version 1; the retry's range is ignored and the whole of
    // version 2, only 20000 bytes long, is written from the start: the stream's last 10000
    // bytes would be left over from version 1.
    HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
    std::stringstream out;
    const HttpStatus status = downloader.Download(
        DocUrl(L"n=50000&drops=1&cut=30000&change=1&shrink=30000&range=ignore"), out, nullptr);
    EXPECT_EQ(status, HttpStatus::RangeNotSatisfiable);
}

TEST(HttpDownloaderTest, StopStatusesEndTheDownload) {
    const struct {
        const char* name;
        boost::optional<std::set<HttpStatus>> stops;
        bool success;
    } cases[] = {
        {"partial file stops", std::set<HttpStatus>{HttpStatus::PartialFile}, false},
        {"other statuses retry", std::set<HttpStatus>{HttpStatus::ServiceUnavailable}, true},
        {"default rule", boost::none, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPDownloader downloader(TrustingDownloaderClient(), 2, 0, c.stops);
        const Result result = Fetch(downloader, Form::Stream, DocUrl(L"n=20000&drops=1&cut=5000"));
        EXPECT_EQ(HTTPClient::IsHttpStatusSuccess(result.status), c.success) << int(result.status);
        EXPECT_TRUE(IsPrefixOf(result.bytes, Document(20000)));
        if (c.success) {
            EXPECT_EQ(result.bytes.size(), 20000u);
        }
    }
}

// A progress callback that asks to stop ends the download at once, with the cancel's own
// result: the server is not asked again, whether the stop came under way or after the first
// bytes, and though the callback goes on asking to stop.
TEST(HttpDownloaderTest, ACancelEndsTheDownloadAtOnce) {
    for (Form form : {Form::Stream, Form::Callback}) {
        for (const long long stopAt : {262144LL, 1LL}) {
            SCOPED_TRACE(std::string(Name(form)) + ", stop at " + std::to_string(stopAt));
            HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
            const std::wstring key = FreshKey();
            const std::wstring url = HttpsUrl(L"/doc?key=" + key + L"&n=1000000&pace=5");
            // On the transfer's thread: it counts the bytes itself.
            auto asked = std::make_shared<std::atomic<bool>>(false);
            const HTTPClient::Progress progress = [stopAt, asked](long long, long long now,
                                                                  long long, long long) {
                if (now >= stopAt) *asked = true;
                return *asked ? 1 : 0;
            };
            std::string bytes;
            HttpStatus status = HttpStatus::Ok;
            if (form == Form::Stream) {
                std::stringstream out;
                status = downloader.Download(url, out, progress);
                bytes = out.str();
            } else {
                status = downloader.Download(
                    url, [&](const char* data, unsigned long size) { bytes.append(data, size); },
                    progress);
            }
            EXPECT_EQ(status, HttpStatus::Aborted) << int(status);
            EXPECT_LT(bytes.size(), 1000000u);
            EXPECT_TRUE(IsPrefixOf(bytes, Document(1000000)));
            EXPECT_EQ(RequestsSeen(key), 1);
        }
    }
}

// An error answer whose body cannot be decoded is retried as its status says, not as a bad
// transfer: a 404 is asked once, a 503 as often as the retries allow.
TEST(HttpDownloaderTest, ErrorAnswersWhoseBodiesDoNotDecodeAreRetriedByTheirStatus) {
    const struct {
        const wchar_t* query;
        HttpStatus status;
        int requests;
    } cases[] = {
        {L"te=compress,%20chunked&code=404", HttpStatus::NotFound, 1},
        {L"te=compress,%20chunked&code=503", HttpStatus::ServiceUnavailable, 3},
    };
    for (Form form : {Form::Stream, Form::Callback}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(Name(form)) + ", " + Narrow(c.query));
            HTTPDownloader downloader(TrustingDownloaderClient(), 2, 0, boost::none);
            const std::wstring key = FreshKey();
            const Result result = Fetch(
                downloader, form, HttpsUrl(L"/transfercoded?n=3000&key=" + key + L"&" + c.query));
            EXPECT_EQ(result.status, c.status) << int(result.status);
            EXPECT_EQ(RequestsSeen(key), c.requests);
        }
    }
}

TEST(HttpDownloaderTest, CallersRangeIsSentAndPutBack) {
    const std::string whole = Document(5000);
    const struct {
        const wchar_t* range;
        std::string expected;
    } cases[] = {
        {L"bytes=10-20", whole.substr(10, 11)},
        {L"bytes=4000-", whole.substr(4000)},
        {L"bytes=-300", whole.substr(4700)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.range));
        HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
        HttpHeaders headers;
        headers.Add(L"Range", c.range);
        downloader.Client().SetHeaders(headers);
        // Broken once: the rest is asked for with a narrower range.
        const Result result = Fetch(downloader, Form::Stream, DocUrl(L"n=5000&drops=1&cut=5"));
        EXPECT_EQ(result.status, HttpStatus::PartialContent);
        EXPECT_TRUE(result.bytes == c.expected);
        EXPECT_EQ(downloader.Client().Headers().TryGet(L"Range")->to_string(), c.range);
    }
}

// A retry repeats the request as it was; the downloader only ever sends GET, which is safe
// to repeat.
TEST(HttpDownloaderTest, EveryAttemptIsAGet) {
    HTTPDownloader downloader(TrustingDownloaderClient(), 2, 0, boost::none);
    const Result result = Fetch(downloader, Form::Callback, HttpsUrl(L"/echo"));
    EXPECT_EQ(result.status, HttpStatus::Ok);
    EXPECT_EQ(result.bytes.rfind("METHOD GET\n", 0), 0u) << result.bytes;
}

TEST(HttpDownloaderTest, IgnoredRangeOfTheCallerEndsAsNotSatisfiable) {
    HTTPDownloader downloader(TrustingDownloaderClient(), 3, 0, boost::none);
    HttpHeaders headers;
    headers.Add(L"Range", L"bytes=100-");
    downloader.Client().SetHeaders(headers);
    const Result result = Fetch(downloader, Form::Stream, DocUrl(L"n=1000&range=ignore"));
    EXPECT_EQ(result.status, HttpStatus::RangeNotSatisfiable);
}

}  // namespace
}  // namespace ovra::communication
