/*
 * Runs HTTPClient through real requests and checks what a caller can observe afterwards: status,
 * body, error text, headers, visited URLs and cookies. The URL's path and query choose the
 * server's answer, so a test describes the response it wants in the address. The same requests are
 * repeated in the sink, callback and stream forms, because each form reports a broken body in its
 * own way. Many tests send several requests through one client, which also shows what a new
 * request replaces and what it keeps.
 */
#include "communication/client/http_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text/exception.h"
#include "communication/async_http/client_test_support.h"
#include "communication/client/user_agent.h"

namespace ovra::communication {
namespace {

using async_http::test::Holds;
using async_http::test::HttpsUrl;
using async_http::test::HttpUrl;
using async_http::test::Narrow;
using async_http::test::Pattern;

// A client that accepts the test servers' certificate.
std::unique_ptr<HTTPClient> TrustingClient(std::wstring userAgent = L"ClientTest/1.0") {
    // The option must be set before the first HTTPS request. Tests that only read local state
    // build a plain HTTPClient instead.
    auto client = std::make_unique<HTTPClient>(std::move(userAgent));
    ServerAuthOptions options;
    options.ignoreSslErrors = true;
    client->SetServerOptions(options);
    return client;
}

// Drains the stream to its end in one insertion. For an empty stream the insertion sets the fail
// bit on the local text stream, but the result is still an empty string.
std::string ReadAll(std::istream& stream) {
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST(HttpClientTest, NewClientHasEmptyDefaults) {
    HTTPClient client(L"ClientTest/1.0");
    EXPECT_EQ(client.ResponseHeaders().Count(), 0u);
    EXPECT_EQ(client.TakeResponseHeaders().Count(), 0u);
    EXPECT_FALSE(client.ErrorText());
    EXPECT_FALSE(client.ReasonPhrase());
    EXPECT_TRUE(client.VisitedUrls().empty());
    EXPECT_TRUE(client.Proxy().address.empty());
    EXPECT_EQ(client.Proxy().type, InternetProxy::Http);
    EXPECT_EQ(client.ConnectionSettings().Value(), 0u);
    client.ExtractResponseCookies();  // nothing stored: nothing happens
    // The list starts with an entry on purpose: a lookup that finds no cookies must still succeed
    // and must clear what the caller passed in, not append to it.
    std::vector<std::pair<std::wstring, std::wstring>> list{{L"stale", L"entry"}};
    EXPECT_TRUE(client.GetCookieList(L"http://127.0.0.1/", list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(client.RemoveCookie(L"http://127.0.0.1/", L"absent"));
}

TEST(HttpClientTest, EveryMethodSendsItsVerbHeadersAndBody) {
    // One client serves all the cases, so the header set here once has to survive every request in
    // the loop.
    auto client = TrustingClient();
    HttpHeaders headers;
    headers.Add(L"X-Kept", L"every request");
    client->SetHeaders(headers);
    const std::wstring url = HttpsUrl(L"/echo");
    using Call = std::function<std::string(HTTPClient&)>;
    // Wraps a member function pointer into the common Call shape. The inner lambda copies the
    // method and the URL, so it stays valid after this helper returns; only the client is passed
    // in at call time.
    auto toSink = [&](auto method) {
        return [=](HTTPClient& c) {
            std::ostringstream sink;
            EXPECT_EQ((c.*method)(url, sink), HttpStatus::Ok);
            return sink.str();
        };
    };
    auto withBody = [&](auto method) {
        return [=](HTTPClient& c) {
            std::istringstream body("payload");
            std::ostringstream sink;
            // Default arguments do not apply through a member pointer, so the empty progress
            // callback has to be written out.
            EXPECT_EQ((c.*method)(url, body, sink, nullptr), HttpStatus::Ok);
            return sink.str();
        };
    };
    auto asStream = [&](auto method) {
        return [=](HTTPClient& c) {
            std::istringstream body("payload");
            HTTPClient::ResponsePair pair = (c.*method)(url, body);
            EXPECT_EQ(pair.first, HttpStatus::Ok);
            // A missing stream becomes an empty string, so the checks on the echo fail with a
            // message instead of dereferencing null.
            return pair.second ? ReadAll(*pair.second) : std::string();
        };
    };
    using SinkMethod = HttpStatus (HTTPClient::*)(const std::wstring&, std::ostream&);
    using BodyMethod = HttpStatus (HTTPClient::*)(const std::wstring&, std::istream&, std::ostream&,
                                                  HTTPClient::Progress);
    using StreamMethod =
        HTTPClient::ResponsePair (HTTPClient::*)(const std::wstring&, std::istream&);
    struct Case {
        const char* method;
        bool hasBody;
        Call call;
    };
    // These names are overloaded, and the generic lambdas cannot choose among the overloads. Each
    // cast picks one signature, which is how POST, PUT and PATCH appear once with a sink and once
    // with a returned stream.
    const Case cases[] = {
        {"GET", false, toSink(static_cast<SinkMethod>(&HTTPClient::Get))},
        {"DELETE", false, toSink(static_cast<SinkMethod>(&HTTPClient::Delete))},
        {"POST", true, withBody(static_cast<BodyMethod>(&HTTPClient::Post))},
        {"PUT", true, withBody(static_cast<BodyMethod>(&HTTPClient::Put))},
        {"PATCH", true, withBody(static_cast<BodyMethod>(&HTTPClient::Patch))},
        {"POST", true, asStream(static_cast<StreamMethod>(&HTTPClient::Post))},
        {"PUT", true, asStream(static_cast<StreamMethod>(&HTTPClient::Put))},
        {"PATCH", true, asStream(static_cast<StreamMethod>(&HTTPClient::Patch))},
        {"GET", false,
         [&](HTTPClient& c) {
             // The GET stream form takes no request body, so it does not fit asStream and has its
             // own lambda.
             HTTPClient::ResponsePair pair = c.Get(url);
             return pair.second ? ReadAll(*pair.second) : std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string echo = c.call(*client);
        // The line break after the verb makes this match a whole line of the echo, not just the
        // start of a longer word.
        EXPECT_NE(echo.find(std::string("METHOD ") + c.method + "\n"), std::string::npos) << echo;
        EXPECT_TRUE(Holds(echo, "X-Kept: every request"));
        EXPECT_TRUE(Holds(echo, "User-Agent: ClientTest/1.0"));
        if (c.hasBody) {
            // The blank line ends the echoed headers, so this finds the payload only where the
            // body begins.
            EXPECT_NE(echo.find("\n\npayload"), std::string::npos);
        }
        // The client has already served the earlier cases, so a single entry shows that the list
        // starts afresh with each request.
        EXPECT_EQ(client->VisitedUrls(), std::vector<std::wstring>{url});
    }
}

TEST(HttpClientTest, DiscardingMethodsReturnTheStatus) {
    auto client = TrustingClient();
    const std::wstring url = HttpsUrl(L"/status?code=404");
    // An HTTP error such as 404 comes back as an ordinary status with its reason phrase; no
    // exception is expected from these calls.
    const std::function<HttpStatus()> calls[] = {
        [&] { return client->Copy(url); },
        [&] { return client->Head(url); },
        [&] { return client->Options(url, nullptr); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call(), HttpStatus::NotFound);
        EXPECT_EQ(client->ReasonPhrase().value_or(L""), L"Not Found");
    }
}

TEST(HttpClientTest, CallbackFormDeliversTheBodyInOrderOnTheCallingThread) {
    auto client = TrustingClient();
    // If the upper bound of 16384 is kept, 300000 bytes need at least 19 calls, since 18 full
    // chunks carry only 294912. The test asks merely for more than one, so it does not depend on
    // how the network splits the data.
    client->SetResponseCallbackDataChunkSizes(4096, 16384);
    const std::size_t size = 300000;
    std::string received;
    int calls = 0;
    const auto caller = std::this_thread::get_id();
    const HttpStatus status = client->Get(
        HttpsUrl(L"/bytes?n=" + std::to_wstring(size)),
        [&](const char* data, unsigned long n) {
            // Because the callback runs on the thread that called Get, it can change the captured
            // string and counter without a lock.
            EXPECT_TRUE(std::this_thread::get_id() == caller);
            received.append(data, n);
            ++calls;
        },
        nullptr);
    EXPECT_EQ(status, HttpStatus::Ok);
    // Comparing inside EXPECT_TRUE keeps two 300000-byte strings out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(received == Pattern(size));
    EXPECT_GT(calls, 1);

    // An empty body still reaches the callback once.
    calls = 0;
    EXPECT_EQ(client->Get(
                  HttpsUrl(L"/bytes?n=0"), [&](const char*, unsigned long) { ++calls; }, nullptr),
              HttpStatus::Ok);
    EXPECT_EQ(calls, 1);
}

TEST(HttpClientTest, ThrowingCallbackLeavesTheLastResponseAlone) {
    auto client = TrustingClient();
    std::ostringstream sink;
    // This first request gives the client a known last response, so the failed one below has
    // something it could wrongly overwrite.
    ASSERT_EQ(client->Get(HttpsUrl(L"/status?code=202"), sink), HttpStatus::Accepted);
    EXPECT_THROW(
        client->Get(
            HttpsUrl(L"/bytes?n=10"),
            [](const char*, unsigned long) { throw std::runtime_error("refused"); }, nullptr),
        std::runtime_error);
    // The exception passes through Get to the caller, and the visited list still names the 202
    // request, not the one whose callback threw.
    EXPECT_EQ(client->VisitedUrls(), std::vector<std::wstring>{HttpsUrl(L"/status?code=202")});
}

TEST(HttpClientTest, SinkFormFlushesTheWholeBodyIntoTheCallersStream) {
    auto client = TrustingClient();
    // The sizes cover an empty body, a single byte, both sides of 4096 and a body of a million
    // bytes.
    for (std::size_t size : {0u, 1u, 4095u, 4097u, 1000000u}) {
        SCOPED_TRACE(size);
        std::ostringstream sink;
        long long lastProgress = -1;
        EXPECT_EQ(client->Get(HttpUrl(L"/bytes?n=" + std::to_wstring(size)), sink,
                              [&](long long, long long now, long long, long long) {
                                  lastProgress = now;
                                  // Zero lets the transfer go on; a nonzero result asks it to
                                  // stop, as the cancel test further down does.
                                  return 0;
                              }),
                  HttpStatus::Ok);
        EXPECT_TRUE(sink.str() == Pattern(size));
        // With an empty body there may be no progress to report, so the starting value of -1 is
        // accepted there. For the other sizes the last report must equal the full size.
        if (size > 0) {
            EXPECT_EQ(lastProgress, static_cast<long long>(size));
        }
    }
}

TEST(HttpClientTest, TransportFailureIsAStatusWithErrorText) {
    auto client = TrustingClient();
    std::ostringstream sink;
    // A body shorter than promised is reported through the returned status, so callers have to
    // check it even though nothing is thrown.
    EXPECT_EQ(client->Get(HttpsUrl(L"/short?n=2000"), sink), HttpStatus::PartialFile);
    ASSERT_TRUE(client->ErrorText());
    EXPECT_FALSE(client->ErrorText()->empty());
    // The good request must also clear the error text left by the failed one. Only the status
    // matters here, so the sink is reused with its old content.
    EXPECT_EQ(client->Get(HttpsUrl(L"/bytes?n=5"), sink), HttpStatus::Ok);
    EXPECT_FALSE(client->ErrorText());  // an empty text is no text

    // The callback form gets its response with the first chunk; a body cut later must not
    // end as 200.
    for (const wchar_t* path : {L"/short?n=2000", L"/short?n=3000000", L"/drop?n=3000000"}) {
        SCOPED_TRACE(Narrow(path));
        std::size_t received = 0;
        EXPECT_EQ(
            client->Get(
                HttpsUrl(path), [&](const char*, unsigned long n) { received += n; }, nullptr),
            HttpStatus::PartialFile);
        EXPECT_TRUE(client->ErrorText());
        // Some bytes may reach the callback before the cut is noticed, so the caller cannot treat
        // received data as a complete body until the status is known.
        EXPECT_LT(received, 3000000u);
    }
}

TEST(HttpClientTest, ResponseHeadersCanBeTakenOnce) {
    auto client = TrustingClient();
    std::ostringstream sink;
    ASSERT_EQ(client->Get(HttpsUrl(L"/bytes?n=7"), sink), HttpStatus::Ok);
    // Reading the headers leaves them in place, which is why the first take below still finds the
    // length. The value 7 comes from n=7 in the request.
    EXPECT_EQ(client->ResponseHeaders().TryGet(L"Content-Length").value_or(StringView(L"")),
              StringView(L"7"));
    EXPECT_TRUE(client->TakeResponseHeaders().IsSet(L"Content-Length"));
    // The first take moved the headers out, so a second one yields an empty set, not a copy.
    EXPECT_EQ(client->TakeResponseHeaders().Count(), 0u);
}

TEST(HttpClientTest, OnlyTheFinalAnswersCookiesReachTheJar) {
    auto client = TrustingClient();
    const std::wstring final = HttpUrl(L"/redirect?code=200&cookie=final%3Dkept");
    // The second address is nested in the first, so its escapes are doubled: %253D becomes %3D
    // when the first hop decodes its query, and then an equals sign at the second. The first hop
    // sets hop=dropped and the second sets final=kept.
    const std::wstring first = HttpUrl(
        L"/redirect?cookie=hop%3Ddropped&to=%2Fredirect%3Fcode%3D200%26cookie%3Dfinal%253Dkept");
    std::ostringstream sink;
    ASSERT_EQ(client->Get(first, sink), HttpStatus::Ok);
    // The list holds the requested address followed by the redirect target, so its last element is
    // the address that gave the final answer.
    ASSERT_EQ(client->VisitedUrls().size(), 2u);
    std::wstring value;
    EXPECT_TRUE(client->GetCookie(client->VisitedUrls().back(), L"final", value));
    EXPECT_EQ(value, L"kept");
    // The intermediate answer's cookie is absent even when asked for with the very address that
    // set it.
    EXPECT_FALSE(client->GetCookie(first, L"hop", value));

    // The jar's cookies go out with the next request.
    std::ostringstream echo;
    ASSERT_EQ(client->Get(HttpUrl(L"/echo"), echo), HttpStatus::Ok);
    EXPECT_NE(echo.str().find("final=kept"), std::string::npos) << echo.str();

    EXPECT_TRUE(client->ClearCookies(HttpUrl(L"/")));
    EXPECT_FALSE(client->GetCookie(HttpUrl(L"/"), L"final", value));
}

TEST(HttpClientTest, CloneSendsTheDefaultAgentAndCopiesState) {
    auto client = TrustingClient(L"Custom/9.9");
    HttpHeaders headers;
    headers.Add(L"X-Origin", L"source");
    client->SetHeaders(headers);
    std::ostringstream sink;
    // Leaves the source with a cookie and a visited URL, so that the checks below can tell what
    // the clone takes over and what it does not.
    ASSERT_EQ(client->Get(HttpUrl(L"/redirect?code=200&cookie=c%3D1"), sink), HttpStatus::Ok);

    std::unique_ptr<HTTPClient> clone = client->Clone();
    EXPECT_TRUE(clone->VisitedUrls().empty());
    // The clone's headers and cookies are changed before either client sends again. If the two
    // shared any of this state, the source's echo at the end would show it.
    HttpHeaders changed;
    changed.Add(L"X-Origin", L"clone");
    clone->SetHeaders(changed);
    clone->ClearCookies();

    std::ostringstream fromClone;
    // This HTTPS request succeeds although the clone was never given server options, so the
    // setting that accepts the certificate was copied from the source.
    ASSERT_EQ(clone->Get(HttpsUrl(L"/echo"), fromClone), HttpStatus::Ok);
    EXPECT_NE(fromClone.str().find("User-Agent: " + Narrow(GetDefaultUserAgent())),
              std::string::npos);
    EXPECT_TRUE(Holds(fromClone.str(), "X-Origin: clone"));

    std::ostringstream fromSource;
    ASSERT_EQ(client->Get(HttpUrl(L"/echo"), fromSource), HttpStatus::Ok);
    EXPECT_TRUE(Holds(fromSource.str(), "User-Agent: Custom/9.9"));
    EXPECT_TRUE(Holds(fromSource.str(), "X-Origin: source"));
    // The cookie is still sent after the clone emptied its own jar, so the two jars are separate.
    EXPECT_NE(fromSource.str().find("c=1"), std::string::npos);
}

TEST(HttpClientTest, StreamFormIsReadableWhileTheBodyArrives) {
    auto client = TrustingClient();
    const std::size_t size = 200000;
    // Get may return while the body is still arriving, so the status describes only the start of
    // the answer. The full 200000 bytes are known to be there only once the stream has been read
    // to its end.
    HTTPClient::ResponsePair pair = client->Get(HttpsUrl(L"/slow?n=" + std::to_wstring(size)));
    ASSERT_EQ(pair.first, HttpStatus::Ok);
    ASSERT_NE(pair.second, nullptr);
    EXPECT_TRUE(ReadAll(*pair.second) == Pattern(size));
}

TEST(HttpClientTest, ChunkSizesChangeOnlyTheGivenBound) {
    HTTPClient client(L"ClientTest/1.0");
    client.SetResponseCallbackDataChunkSizes(100, 200);
    // An absent value means "leave this bound as it is", not "reset it". The pair goes from 100
    // and 200, through an unchanged step, to 100 and 300.
    client.SetResponseCallbackDataChunkSizes(std::nullopt, std::nullopt);
    EXPECT_EQ(client.RequestSettings().responseMinChunkSize, 100u);
    EXPECT_EQ(client.RequestSettings().responseMaxChunkSize, 200u);
    client.SetResponseCallbackDataChunkSizes(std::nullopt, 300);
    EXPECT_EQ(client.RequestSettings().responseMinChunkSize, 100u);
    EXPECT_EQ(client.RequestSettings().responseMaxChunkSize, 300u);
}

TEST(HttpClientTest, SuccessIsTwoHundredAndTheTwoHundredRange) {
    // Zero counts as success along with 200 to 299, while other small values such as 1 or 32 do
    // not. A caller must therefore not take every value below 300 for success.
    const std::pair<int32_t, bool> cases[] = {
        {0, true},    {201, true}, {206, true}, {299, true}, {300, false},
        {404, false}, {32, false}, {33, false}, {34, false}, {1, false},
    };
    for (const auto& [value, success] : cases) {
        EXPECT_EQ(HTTPClient::IsHttpStatusSuccess(static_cast<HttpStatus>(value)), success)
            << value;
    }
}

// The client undoes the codings itself and tells a cut coded stream from a whole one, in
// every form: a gzip body without a length, cut by the connection's close, fails as cut;
// whole bodies, closed, chunked or with a length, arrive whole.
TEST(HttpClientTest, ACutGzipBodyFailsAsCutInEveryForm) {
    auto client = TrustingClient();
    const std::string document = Pattern(300000);
    for (const char* framing : {"close", "chunked", "length"}) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(framing) + (cut ? ", cut" : ", whole"));
            const std::string path = std::string("/encoded?n=300000&label=gzip&framing=") +
                                     framing + "&form=" + (cut ? "cut" : "whole");
            // Widening character by character is correct only because the path is plain ASCII.
            const std::wstring url = HttpUrl(std::wstring(path.begin(), path.end()));
            const HttpStatus expected = cut ? HttpStatus::PartialFile : HttpStatus::Ok;

            std::ostringstream sink;
            EXPECT_EQ(client->Get(url, sink), expected);
            if (cut) {
                ASSERT_TRUE(client->ErrorText());
                EXPECT_NE(client->ErrorText()->find(L"Cut transfer: "), std::wstring::npos)
                    << Narrow(*client->ErrorText());
            } else {
                EXPECT_TRUE(sink.str() == document) << sink.str().size() << " bytes";
            }

            std::string chunks;
            EXPECT_EQ(client->Get(
                          url, [&](const char* data, unsigned long n) { chunks.append(data, n); },
                          nullptr),
                      expected);
            // After a cut the callback may have received part of the document, so its content is
            // compared only for whole bodies.
            if (!cut) {
                EXPECT_TRUE(chunks == document) << chunks.size() << " bytes";
            }

            HTTPClient::ResponsePair pair = client->Get(url);
            ASSERT_EQ(pair.first, HttpStatus::Ok);  // handed over with the first bytes
            // The status was fixed before the cut could be seen, so in this form the stream itself
            // has to carry the failure.
            ASSERT_NE(pair.second, nullptr);
            std::string read;
            char buffer[4096];
            // The last read usually falls short and fails, yet its bytes count. For 300000 bytes,
            // 73 full blocks give 299008, and the remaining 992 arrive with a failed read, so
            // gcount is tested as well.
            while (pair.second->read(buffer, sizeof buffer) || pair.second->gcount() > 0) {
                read.append(buffer, static_cast<std::size_t>(pair.second->gcount()));
                if (!*pair.second) break;
            }
            // An ordinary end of data sets only the end and fail bits. The bad bit is what
            // separates a cut body from a finished one, so a reader that checks only for the end
            // would miss the cut.
            EXPECT_EQ(pair.second->bad(), cut);
            if (!cut) {
                EXPECT_TRUE(read == document) << read.size() << " bytes";
            }
        }
    }
}

// The sink and the callback forms judge a body the same way under every status: a cut coded
// body fails as cut under any success status; an error answer whose body does not decode
// keeps the server's status, with what was wrong as its error text; stray bytes after the
// body are a bad transfer, not a broken one.
TEST(HttpClientTest, ABodyIsJudgedAlikeUnderEveryStatusInEveryForm) {
    auto client = TrustingClient();
    struct Case {
        const char* query;
        HttpStatus status;
        const char* text;  // in the error text
    };
    // The rows fall into three groups: success statuses turned into PartialFile by a cut or empty
    // coded body, error statuses kept as sent, and a whole body with extra bytes after it, which
    // becomes TransportError.
    const Case cases[] = {
        {"code=201&form=cut", HttpStatus::PartialFile, "Cut transfer: "},
        {"code=203&form=cut&framing=close", HttpStatus::PartialFile, "Cut transfer: "},
        {"code=206&form=cut&framing=chunked", HttpStatus::PartialFile, "Cut transfer: "},
        {"code=200&form=empty&framing=chunked", HttpStatus::PartialFile, "Cut transfer: "},
        {"code=404&form=damaged", HttpStatus::NotFound, "gzip data is damaged"},
        {"code=404&form=cut&framing=close", HttpStatus::NotFound, "Cut transfer: "},
        {"code=503&form=plain&label=zstd", HttpStatus::ServiceUnavailable, "\"zstd\""},
        {"code=200&form=stray", HttpStatus::TransportError, "7 stray bytes"},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/encoded?n=300000&") + c.query;
        // Cases are labelled gzip unless their query names another coding, as the 503 row does.
        if (path.find("label=") == std::string::npos) path += "&label=gzip";
        const std::wstring url = HttpUrl(std::wstring(path.begin(), path.end()));
        const auto check = [&](const char* form, HttpStatus status) {
            SCOPED_TRACE(std::string(c.query) + ", " + form);
            // A missing error text becomes an empty string, in which the expected words cannot be
            // found, so the check fails cleanly.
            const std::string error = Narrow(client->ErrorText().value_or(L""));
            EXPECT_EQ(status, c.status) << error;
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        };
        std::ostringstream sink;
        // The request is an argument, so it has finished before check runs, and the error text
        // read there belongs to this request.
        check("sink", client->Get(url, sink));
        check("callback", client->Get(
                              url, [](const char*, unsigned long) {}, nullptr));
    }
}

// A progress callback that asks to stop ends the callback form as a cancel, which no caller
// takes for a body that broke off.
TEST(HttpClientTest, ACancelInTheCallbackFormIsACancel) {
    auto client = TrustingClient();
    // Only the data callback changes this counter. The progress callback runs on another thread
    // and uses its own byte count, so the two need no synchronisation.
    uint64_t received = 0;
    const HttpStatus status = client->Get(
        HttpUrl(L"/slow?n=4000000"), [&](const char*, unsigned long size) { received += size; },
        // On the transfer's thread: it counts the bytes itself.
        [](long long, long long now, long long, long long) { return now >= 65536 ? 1 : 0; });
    EXPECT_EQ(status, HttpStatus::Aborted) << Narrow(client->ErrorText().value_or(L""));
    // The bytes that had arrived when the stop was asked for must still reach the callback, so at
    // least 65536 are expected; the upper bound shows that the transfer did end early.
    EXPECT_GE(received, 65536u);
    EXPECT_LT(received, 4000000u);
}

// libcurl answers a Digest challenge itself, within one transfer: what the client keeps is
// the final answer, its headers and its body, not the challenge's.
TEST(HttpClientTest, ADigestChallengeLeavesNothingOnTheResponse) {
    auto client = TrustingClient();
    // Starting from the client's current options keeps the certificate setting made by
    // TrustingClient; a fresh options object would drop it.
    ServerAuthOptions options = client->ServerOptions();
    options.username = L"bob";
    options.password = L"secret";
    options.authMethod = ServerAuthOptions::kDigest;
    client->SetServerOptions(options);
    std::ostringstream sink;
    ASSERT_EQ(client->Get(HttpUrl(L"/digest?n=300000&denied=gzip"), sink), HttpStatus::Ok)
        << Narrow(client->ErrorText().value_or(L""));
    EXPECT_TRUE(sink.str() == Pattern(300000)) << sink.str().size() << " bytes";
    const HttpHeaders& headers = client->ResponseHeaders();
    // Any of these headers would have come from the refused first answer, so finding one means
    // that its headers were not discarded.
    for (const wchar_t* name : {L"WWW-Authenticate", L"Content-Encoding", L"Set-Cookie"}) {
        EXPECT_FALSE(headers.IsSet(StringView(name))) << Narrow(name);
    }
    // Counts values instead of testing for presence: two content types would mean that the headers
    // of both answers had been merged.
    std::size_t types = 0;
    headers.ForEachValueOf(StringView(L"Content-Type"), [&](const StringView&) { ++types; });
    EXPECT_EQ(types, 1u);
    EXPECT_EQ(headers.ContentLength().value_or(0), 300000u);
    EXPECT_EQ(client->ReasonPhrase().value_or(L""), L"OK");
}

}  // namespace
}  // namespace ovra::communication
