// AsyncRequest: one request in flight on a worker thread. The multi loop advances it once per
// pass through its states (Start, Resolving, Configure, Running, Redirect, Done), adds its easy
// handle to the multi handle when it is ready to run, tells it when libcurl has finished the
// transfer, and destroys it once it is done. Everything here runs on the worker thread; only
// the resume callbacks handed to body producers and consumers run elsewhere, and they touch
// nothing but the request's id and the worker's weak reference.
//
//   namespace http = ovra::communication::async_http;
//   void Run(std::unique_ptr<http::Request> r, std::unique_ptr<std::iostream> sink,
//            std::function<void(http::Response)> callback,
//            std::weak_ptr<http::CurlWorker> worker) {
//       auto request = std::make_unique<ovra::communication::AsyncRequest>(
//           L"Tool/1.0", std::move(r), ovra::communication::GET, std::move(sink), callback,
//           nullptr, ovra::log::ThreadContext::Get(), nullptr, 0, worker);
//       request->Advance(false);                 // Start -> ... -> Running
//       request->OnTransferDone(CURLE_OK);       // Done (response delivered) or Redirect
//   }
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/context.h"
#include "base/http/http_headers.h"
#include "base/http/http_status.h"
#include "base/log/log_context.h"
#include "communication/async_http/curl_handle.h"
#include "communication/async_http/decoding_body_writer.h"
#include "communication/async_http/domain_resolution.h"
#include "communication/async_http/request.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/response.h"
#include "communication/async_http/response_header_watch.h"
#include "communication/async_http/transfer_body_writer.h"

namespace ovra::communication {

namespace async_http {
class CancelSignal;
class CurlWorker;
}  // namespace async_http

class ResponseDelivery;

class AsyncRequest {
public:
    enum class State : int32_t {
        Start = 0,
        Resolving = 1,
        Configure = 2,
        Running = 3,
        Redirect = 4,
        Done = 5,
    };

    // libcurl pause bits kept in `pauseMask`.
    static constexpr uint32_t kPausedReceiving = CURLPAUSE_RECV;
    static constexpr uint32_t kPausedSending = CURLPAUSE_SEND;
    // The redirect budget: nine redirects are followed, the tenth ends the request.
    static constexpr int64_t kRedirectBudget = 10;

    // BODY_DATA asked for a request without settings: the request, once advanced, ends with
    // status TransportError and the text "async_http::Request: settings not set".
    AsyncRequest(std::wstring userAgent, std::unique_ptr<async_http::Request> request,
                 HttpMethod method, std::unique_ptr<std::iostream> bodyStream,
                 std::function<void(async_http::Response)> responseCallback,
                 std::function<void()> startCallback,
                 log::ImmutablePtr<log::ThreadContext> logContext,
                 std::shared_ptr<IContext> sessionContext, async_http::RequestOptions options,
                 const std::weak_ptr<async_http::CurlWorker>& worker);
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;
    // A response never delivered is dropped without calling the callback.
    ~AsyncRequest();

    // Runs the state machine as far as it can go now; with `limited` (too many transfers
    // running) the request waits in Configure.
    void Advance(bool limited);
    // libcurl has finished the transfer (its handle is out of the multi handle already).
    void OnTransferDone(CURLcode result);
    // Ends the request at once: status ConnectFailed when nothing was delivered yet, else
    // ReceiveFailed; a stream or body handed out early reports a failed end.
    void Abort();
    // Resume flags: 2 receiving, 1 sending.
    void Unpause(int flags);

    // Throws the internal error on a "Content-Length" header that differs from `bodySize`.
    void CheckContentLength(const HttpHeaders& headers, uint64_t bodySize) const;

    // Curl callbacks; the user data is the request.
    static size_t OnHeader(char* line, size_t size, size_t count, void* request);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* request);
    static int OnSeek(void* request, curl_off_t offset, int origin);
    static size_t OnWrite(char* data, size_t size, size_t count, void* request);

    // Builds the response from the request's present state.
    async_http::Response MakeResponse(std::exception_ptr error);

    const uint64_t id;
    int64_t redirectsLeft = kRedirectBudget;
    // The URL of the current transfer: the request's, then each redirect target.
    std::wstring url;
    std::wstring userAgent;
    State state = State::Start;
    HttpMethod method;
    async_http::RequestOptions options;
    // async_http::SHARED_STREAM: deliver at the first body bytes; async_http::BODY_DATA:
    // attach the body data when the response is built.
    async_http::RequestOptions deliveryFlags = 0;
    std::unique_ptr<DomainResolution> domainResolution;
    std::unique_ptr<async_http::Request> request;
    std::unique_ptr<std::iostream> bodyStream;
    std::unique_ptr<ITransferBodyWriter> responseWriter;
    // Whether the response's content codings are undone (its transfer codings always are).
    bool decodeContent = true;
    // What undoes the response's codings before the writer gets the body; null when the body
    // is kept as it came.
    std::unique_ptr<DecodingBodyWriter> bodyDecoding;
    std::unique_ptr<ResponseDelivery> delivery;
    CurlHandleLease handleLease;
    std::shared_ptr<IContext> sessionContext;
    std::optional<HttpStatus> status;
    std::optional<std::wstring> reasonPhrase;
    std::optional<std::wstring> errorText;
    std::function<void()> startCallback;
    std::vector<std::wstring> visitedUrls;
    std::atomic<uint32_t> pauseMask{0};
    std::string requestBody;
    HttpHeaders responseHeaders;
    ResponseHeaderWatch headerWatch;
    curl_slist* headerList = nullptr;
    CURL* easyHandle = nullptr;

private:
    void SetupRequestReader();
    void SetupResponseWriter(const std::weak_ptr<async_http::CurlWorker>& worker);

    void RunSteps(bool limited);
    void Start();
    void ResolveDomain();
    void CheckResolution();
    std::optional<HttpStatus> ConfigureEasyHandle();
    std::optional<HttpStatus> FollowRedirect();
    void Fail(std::optional<HttpStatus> failure, std::optional<std::wstring> text);

    // A status line: the response it starts replaces the one before it in the transfer.
    void StartResponse(std::string_view statusLine);
    void StartBodyDecoding();
    // Whether the final answer was due a body (not HEAD, 1xx, 204, 304, a redirect whose body
    // is dropped, "Content-Length: 0", or an HTTP/2 stream that ended without data).
    bool DeclaresBody() const;
    // Every value of the response's header `name`, joined by ",".
    std::wstring JoinedValues(const wchar_t* name) const;
    // The transfer's failure when its body could not be decoded or is not whole.
    void CheckDecodedBody(CURLcode result, std::exception_ptr& error);
    void PublishResponse(async_http::RequestOptions flags);
    void FinishResponse(std::exception_ptr error);

    size_t HandleHeader(const char* line, size_t length);
    size_t HandleRead(char* buffer, size_t length);
    int HandleSeek(curl_off_t offset, int origin);
    size_t HandleWrite(const char* data, size_t length);
    // Asked between the pieces of a decoded body: kAccepted goes on; kBusy pauses the
    // transfer that a close of the connections or the worker's end is about to end; kFailed
    // fails it, a progress callback having answered stop.
    int TransferStillWanted();
    void SetPaused(uint32_t bits);

    std::weak_ptr<async_http::CurlWorker> worker_;
    std::shared_ptr<const async_http::CancelSignal> cancelSignal_;
    // A progress callback asked between decoded pieces answered stop: the transfer's write
    // error is its cancel.
    bool stoppedByProgress_ = false;
    // What setting up the response writer threw; the request fails with it when it starts.
    std::exception_ptr setupError_;
};

// libcurl's result code as a transfer outcome.
HttpStatus CurlCodeToStatus(CURLcode code);

// Whether the URL's host is resolved ahead of libcurl, and with which time-out in
// milliseconds: absent when a proxy applies (the settings' own, or the process-wide one for
// the URL); otherwise the settings' whole-transfer `timeout` when above 0, else no limit.
std::optional<std::optional<int>> GetDomainResolveTimeout(const std::wstring& url,
                                                          const async_http::Settings& settings);

// The settings of requests that carry none: one default-constructed process-wide instance.
const async_http::Settings& DefaultRequestSettings();

// Builds the libcurl header list of the headers ("Name: value", every character above 127
// as "?", "EXPECT:" appended unless an "Expect" header is there), sets it as
// CURLOPT_HTTPHEADER and hands it to the caller, who frees it with curl_slist_free_all.
curl_slist* AttachHeaders(CURL* easy, const HttpHeaders& headers);

}  // namespace ovra::communication
