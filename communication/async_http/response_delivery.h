// ResponseDelivery: the caller's response callback, the log context the request runs under,
// and the response once it is built but not yet handed over. The response goes to the
// callback at most once: at the end of the transfer (body into the caller's sink), at its
// first body bytes (shared stream), or with the first chunk (body data).
//
//   #include "communication/async_http/async_request.h"
//   namespace comm = ovra::communication;
//   auto deliver = [](comm::AsyncRequest& asyncRequest, std::exception_ptr error) {
//       comm::ResponseDelivery delivery([](comm::async_http::Response response) { /* ... */ },
//                                       ovra::log::ThreadContext::Get(),
//                                       asyncRequest.request->logCounter);
//       delivery.Publish(asyncRequest, asyncRequest.deliveryFlags, nullptr);   // first bytes
//       delivery.Finish(asyncRequest, error);                                 // the end
//   };
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/log/log_context.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/response.h"

namespace ovra::communication {

class AsyncRequest;

class ResponseDelivery {
public:
    // Runs on the worker thread: the log context becomes a copy of the poster's with the
    // worker's thread id and name and the request's log counter (a fresh counter value for
    // 0).
    ResponseDelivery(std::function<void(async_http::Response)> callback,
                     log::ImmutablePtr<log::ThreadContext> posterContext, int64_t logCounter);

    // Builds the response and keeps it pending; with BODY_DATA the body data is attached,
    // with SHARED_STREAM it is delivered at once.
    void Publish(AsyncRequest& request, async_http::RequestOptions flags, std::exception_ptr error);
    // Ends the response writer, then delivers what is pending with the final status.
    void Finish(AsyncRequest& request, std::exception_ptr error);
    // Writes the transfer's trace, runs the after-request hooks and hands the response to
    // the callback, whose exceptions are dropped. A hook's exception fails the response
    // (TransportError, the exception's text) and leaves after the callback has run.
    void Deliver(AsyncRequest& request);

    const log::ImmutablePtr<log::ThreadContext>& LogContext() const { return logContext_; }
    bool HasPending() const { return pending_.has_value(); }

private:
    log::ImmutablePtr<log::ThreadContext> logContext_;
    std::function<void(async_http::Response)> callback_;
    std::optional<async_http::Response> pending_;
};

// The error text of a response: the request's own text when it has one (even empty), else
// the message of the transfer's exception ("Unknown exception" for one of an unknown type).
std::optional<std::wstring> MakeErrorText(std::optional<std::wstring> text,
                                          std::exception_ptr error);

}  // namespace ovra::communication
