// A request processor: a named transfer engine with its own worker thread, curl multi handle
// and connection cache. Clients hold a handle to one and hand it their requests; copies of
// the handle share the processor, which stops its worker when the last handle goes. The
// process-wide processor "Default" serves every client made without one and is never
// destroyed.
//
// At exit() every worker is stopped and waited for at most 2 s in all; one whose callback
// still runs then is left running while static objects are destroyed. A request that an exit
// handler or static destructor makes after that starts the worker afresh (one left running
// refuses it with ovra::Exception), and the exit stops it again after it. A fork child has no
// worker thread: its requests on a processor the parent used ("Default" included) never
// complete.
//
//   #include "communication/async_http/client.h"
//   namespace async_http = ovra::communication::async_http;
//   async_http::RequestProcessor processor(L"Updates");   // thread "HttpProc_Updates"
//   async_http::Client client(processor, L"Installer/1.0");
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "base/process/future.h"
#include "communication/async_http/request.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/response.h"

namespace ovra::communication::async_http {

class CurlWorker;

class RequestProcessorImpl {
public:
    using ResponseCallback = std::function<void(Response)>;

    explicit RequestProcessorImpl(std::wstring name);
    ~RequestProcessorImpl();

    // Posts the request to the worker; an exception of the posting (the worker's thread
    // cannot start) reaches the caller and the request is dropped unanswered.
    void AddRequest(std::wstring userAgent, std::unique_ptr<Request> request, HttpMethod method,
                    std::unique_ptr<std::iostream> sink, ResponseCallback responseCallback,
                    std::function<void()> startCallback, RequestOptions options);
    Future<Response> AddRequest(std::wstring userAgent, std::unique_ptr<Request> request,
                                HttpMethod method, std::unique_ptr<std::iostream> sink,
                                RequestOptions options);
    // Without a sink: the body goes into a new string stream (options 0), a shared stream
    // read while it arrives (SHARED_STREAM) or body data (BODY_DATA, no stream).
    Future<Response> AddRequest(std::wstring userAgent, std::unique_ptr<Request> request,
                                HttpMethod method, RequestOptions options);
    void AddRequest(std::wstring userAgent, std::unique_ptr<Request> request, HttpMethod method,
                    ResponseCallback responseCallback, std::function<void()> startCallback,
                    RequestOptions options);

    // Ends every request of the processor in flight and closes all connections, on the
    // worker; returns at once.
    void CloseAllConnectionsAndClearCache();

    // Replaces `callback` by one that fills a new promise; the promise's future. A callback
    // destroyed uncalled leaves FutureError code 2 in the future.
    static Future<Response> MakeDefaultCallback(ResponseCallback& callback);
    // The sink the options ask for when the caller gives none.
    static std::unique_ptr<std::iostream> MakeSink(RequestOptions options);

private:
    std::shared_ptr<CurlWorker> worker_;
};

class RequestProcessor {
public:
    // No thread starts before the first request.
    explicit RequestProcessor(std::wstring name);

    void CloseAllConnectionsAndClearCache() { impl_->CloseAllConnectionsAndClearCache(); }
    RequestProcessorImpl& Impl() const { return *impl_; }

private:
    std::shared_ptr<RequestProcessorImpl> impl_;
};

// The process-wide processor "Default", made on first use.
RequestProcessor DefaultRequestProcessor();

}  // namespace ovra::communication::async_http
