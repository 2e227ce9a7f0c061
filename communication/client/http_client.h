// HTTPClient: blocking requests over the asynchronous client. One object keeps what a caller
// sets once (settings, headers, service address, cookie jar) and what the last request left
// (its response); each request method blocks until the response has arrived.
//
//   ovra::communication::HTTPClient client(L"Tool/1.0");
//   std::ostringstream body;
//   ovra::HttpStatus status = client.Get(L"https://127.0.0.1:8443/list", body);
//
// No lock: one object is used by one thread at a time. Transfer failures come back as the
// status (a transport outcome) with ErrorText(); they do not throw.
#pragma once

#include <boost/optional/optional.hpp>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/http/cookie.h"
#include "base/http/http_headers.h"
#include "base/http/http_status.h"
#include "base/process/future.h"
#include "base/values/enum_flags.h"
#include "communication/async_http/client.h"
#include "communication/async_http/request.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/response.h"
#include "communication/async_http/settings.h"
#include "communication/client/cookie_storage.h"

namespace ovra::communication {

class HttpAuthorize;

class HTTPClient {
public:
    using HttpMethod = ovra::communication::HttpMethod;
    // Expected and current download bytes, expected and current upload bytes; a non-zero
    // result aborts the transfer. Runs on the worker thread.
    using Progress = std::function<int(long long, long long, long long, long long)>;
    // One chunk of a body, on the calling thread, in body order.
    using DataCallback = std::function<void(const char*, unsigned long)>;
    // The status and the body stream of a response.
    using ResponsePair = std::pair<HttpStatus, std::unique_ptr<std::istream>>;
    using RequestPtr = std::unique_ptr<async_http::Request>;
    using ResponseCheck = std::function<bool(const async_http::Response&)>;

    explicit HTTPClient(std::wstring userAgent);
    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    // A client with the default user agent and copies of this one's settings, service
    // address, headers and cookies; no last response.
    std::unique_ptr<HTTPClient> Clone() const;

    // Replaces every header sent with each request.
    void SetHeaders(HttpHeaders headers) { headers_ = std::move(headers); }
    const HttpHeaders& Headers() const { return headers_; }
    void SetProxy(InternetProxy proxy) { settings_.SetProxy(std::move(proxy)); }
    // The proxy set on this client, or a default one (empty texts, type Http).
    const InternetProxy& Proxy() const;
    void SetRedirectPolicy(std::shared_ptr<IRedirectPolicy> policy) {
        settings_.SetRedirectPolicy(std::move(policy));
    }
    void SetServerOptions(ServerAuthOptions options) {
        settings_.SetServerOptions(std::move(options));
    }
    const ServerAuthOptions& ServerOptions() const { return settings_.ServerOptionsOrDefault(); }
    void SetServiceAddress(std::wstring address) { serviceAddress_.swap(address); }
    // The whole flag set is replaced.
    void SetConnectionSettings(EnumFlags<HttpConnectionSetting> flags) {
        settings_.connectionSettings = flags;
    }
    EnumFlags<HttpConnectionSetting> ConnectionSettings() const {
        return settings_.connectionSettings;
    }
    // Bounds of the chunks of the callback request methods, in bytes (0: the configured
    // defaults); an empty argument leaves that bound as it is.
    void SetResponseCallbackDataChunkSizes(const std::optional<std::size_t>& minChunkSize,
                                           const std::optional<std::size_t>& maxChunkSize);
    // The settings copied into every request (time-outs and the like).
    async_http::Settings& RequestSettings() { return settings_; }
    const async_http::Settings& RequestSettings() const { return settings_; }

    // A request carrying copies of the client's headers, settings, service address and
    // cookies (expired ones are dropped from the jar first).
    RequestPtr SetupRequest(std::wstring url);
    // The body is read from the caller's stream, which must outlive the request.
    RequestPtr SetupRequest(std::wstring url, std::istream& body);
    RequestPtr SetupRequest(std::wstring url, Progress progress);
    RequestPtr SetupRequest(std::wstring url, std::istream& body, Progress progress);

    // Stores the response, takes the cookies its final answer set, and hands back the status
    // and the body stream.
    ResponsePair PostProcessResponse(async_http::Response response);
    // As PostProcessResponse after waiting for the future; rethrows an exception stored in
    // it (the stored response and cookies are then unchanged).
    ResponsePair WaitAndPostProcessResponse(Future<async_http::Response> future);
    // Takes the cookies of the stored response's final answer into the jar.
    void ExtractResponseCookies();

    // What the last response left; empty defaults before the first one.
    const HttpHeaders& ResponseHeaders() const;
    HttpHeaders TakeResponseHeaders();
    const std::optional<std::wstring>& ReasonPhrase() const;
    // Empty when the last transfer recorded no error.
    boost::optional<std::wstring> ErrorText() const;
    const std::vector<std::wstring>& VisitedUrls() const;

    bool GetCookie(const std::wstring& url, const std::wstring& name, std::wstring& value) const;
    bool GetCookie(const std::wstring& url, const std::wstring& name, Cookie& cookie) const;
    bool GetCookieList(const std::wstring& url,
                       std::vector<std::pair<std::wstring, std::wstring>>& list) const;
    bool GetCookieList(const std::wstring& url,
                       std::vector<std::pair<std::wstring, Cookie>>& list) const;
    bool RemoveCookie(const std::wstring& url, const std::wstring& name);
    // Every cookie that applies to the URL; whether one was removed.
    bool ClearCookies(const std::wstring& url);
    void ClearCookies();
    void ClearSessionCookies(const std::wstring& url);
    void ClearSessionCookies();

    // 200 and 201 to 299; transport outcomes are not successes.
    static bool IsHttpStatusSuccess(HttpStatus status);

    // Request methods. The url is the request's address; a body stream (`body`) is read
    // during the call; a sink receives the response body; onData receives it in chunks on
    // the calling thread; the forms without a sink or callback either discard the body
    // (status) or hand it back as a stream the caller may read while it arrives (pair).
    // The sink and callback forms end as the transfer did: a cancel by the progress callback
    // as Aborted, a success's body that broke off as PartialFile, one that was not whole as
    // its codings tell (stray bytes, damaged data) as TransportError; an error answer keeps
    // its status, what was wrong with its body in ErrorText().
    HttpStatus Copy(const std::wstring& url);
    HttpStatus Copy(const std::wstring& url, Progress progress);

    HttpStatus Get(const std::wstring& url, std::ostream& sink);
    HttpStatus Get(const std::wstring& url, std::ostream& sink, Progress progress);
    HttpStatus Get(const std::wstring& url, const DataCallback& onData, Progress progress);
    ResponsePair Get(const std::wstring& url);
    // As the callback form, but `accept` sees the response (status and headers) before any
    // chunk: when it answers false, onData is never called and the body is dropped. Lets a
    // caller refuse a body before a single byte of it reaches its destination.
    HttpStatus Get(const std::wstring& url, const ResponseCheck& accept, const DataCallback& onData,
                   Progress progress);

    HttpStatus Head(const std::wstring& url);
    HttpStatus Head(const std::wstring& url, Progress progress);

    HttpStatus Delete(const std::wstring& url, std::ostream& sink);
    HttpStatus Delete(const std::wstring& url, std::ostream& sink, Progress progress);
    HttpStatus Delete(const std::wstring& url, const DataCallback& onData, Progress progress);
    ResponsePair Delete(const std::wstring& url);

    HttpStatus Post(const std::wstring& url, std::istream& body, std::ostream& sink);
    HttpStatus Post(const std::wstring& url, std::istream& body, std::ostream& sink,
                    Progress progress);
    HttpStatus Post(const std::wstring& url, std::istream& body, const DataCallback& onData,
                    Progress progress);
    ResponsePair Post(const std::wstring& url, std::istream& body);

    HttpStatus Put(const std::wstring& url, std::istream& body, std::ostream& sink);
    HttpStatus Put(const std::wstring& url, std::istream& body, std::ostream& sink,
                   Progress progress);
    HttpStatus Put(const std::wstring& url, std::istream& body, const DataCallback& onData,
                   Progress progress);
    ResponsePair Put(const std::wstring& url, std::istream& body);

    HttpStatus Patch(const std::wstring& url, std::istream& body, std::ostream& sink);
    HttpStatus Patch(const std::wstring& url, std::istream& body, std::ostream& sink,
                     Progress progress);
    HttpStatus Patch(const std::wstring& url, std::istream& body, const DataCallback& onData,
                     Progress progress);
    ResponsePair Patch(const std::wstring& url, std::istream& body);

    HttpStatus Options(const std::wstring& url);
    HttpStatus Options(const std::wstring& url, Progress progress);

private:
    // The session authorization sets headers and cookies of a client directly.
    friend class HttpAuthorize;

    HttpStatus ToSink(HttpMethod method, RequestPtr request, std::ostream& sink);
    HttpStatus ToCallback(HttpMethod method, RequestPtr request, const DataCallback& onData,
                          const ResponseCheck& accept = nullptr);
    ResponsePair ToStream(HttpMethod method, RequestPtr request);
    HttpStatus Discarding(HttpMethod method, RequestPtr request);
    Future<async_http::Response> Send(HttpMethod method, RequestPtr request,
                                      async_http::RequestOptions options);
    Future<async_http::Response> Send(HttpMethod method, RequestPtr request,
                                      async_http::Client::SinkPtr sink);

    async_http::Client client_;
    async_http::Settings settings_;
    std::wstring serviceAddress_;
    HttpHeaders headers_;
    std::optional<async_http::Response> lastResponse_;
    CookieStorage cookies_;
};

}  // namespace ovra::communication
