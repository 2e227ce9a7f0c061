// async_http::Client: the public face of the HTTP transfer engine. A caller hands a request
// to one of its methods, with an optional sink stream for the body, and receives the response
// through a future or a callback, on the processor's worker thread. Transfer failures come
// back as the response's status and error text, never as exceptions.
//
//   namespace async_http = ovra::communication::async_http;
//   void List() {
//       async_http::Client client(L"Installer/1.0");
//       auto request = std::make_unique<async_http::Request>(L"https://127.0.0.1:8443/list");
//       client.Get(std::move(request), std::make_unique<std::stringstream>(),
//                  [](async_http::Response response) { std::cout << response.status; }, 0);
//   }
//
// The client has no lock: SetDefaultSettings must not run while another thread uses it.
//
// At exit() the workers are stopped and waited for at most 2 s in all: a callback still
// running then goes on while static objects are destroyed, so it must not touch them, and
// what it has not done by then is never done. A fork child that does not exec must not make
// requests once the parent has made one: the workers and resolver threads stay the parent's.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "base/process/future.h"
#include "communication/async_http/request.h"
#include "communication/async_http/request_options.h"
#include "communication/async_http/request_processor.h"
#include "communication/async_http/response.h"
#include "communication/async_http/settings.h"

namespace ovra::communication::async_http {

class Client {
public:
    using RequestPtr = std::unique_ptr<Request>;
    using SinkPtr = std::unique_ptr<std::iostream>;
    using ResponseCallback = std::function<void(Response)>;
    using StartCallback = std::function<void()>;

    // On the process-wide processor "Default".
    explicit Client(std::wstring userAgent);
    Client(RequestProcessor processor, std::wstring userAgent);

    // Requests without settings of their own get a copy of these.
    void SetDefaultSettings(Settings settings) { defaultSettings_ = std::move(settings); }

    // Raise (log as an error, throw ovra::Exception code -1) on an empty request, then on
    // an empty sink.
    void CheckInput(const RequestPtr& request) const;
    void CheckInput(const RequestPtr& request, const SinkPtr& sink) const;
    // Gives a request without settings a copy of the defaults.
    void CheckRequestSettings(Request& request) const;

    // Ends every request in flight on the processor, for every client that shares it.
    void CloseAllConnectionsAndClearCache() { processor_.CloseAllConnectionsAndClearCache(); }

    Future<Response> Copy(RequestPtr request, RequestOptions options);

    Future<Response> Get(RequestPtr request, SinkPtr sink, RequestOptions options);
    Future<Response> Get(RequestPtr request, RequestOptions options);
    void Get(RequestPtr request, SinkPtr sink, ResponseCallback callback, RequestOptions options);
    void Get(RequestPtr request, SinkPtr sink, ResponseCallback callback, StartCallback onStart,
             RequestOptions options);
    void Get(RequestPtr request, ResponseCallback callback, RequestOptions options);
    void Get(RequestPtr request, ResponseCallback callback, StartCallback onStart,
             RequestOptions options);

    Future<Response> Post(RequestPtr request, SinkPtr sink, RequestOptions options);
    Future<Response> Post(RequestPtr request, RequestOptions options);
    void Post(RequestPtr request, SinkPtr sink, ResponseCallback callback, RequestOptions options);
    void Post(RequestPtr request, SinkPtr sink, ResponseCallback callback, StartCallback onStart,
              RequestOptions options);
    void Post(RequestPtr request, ResponseCallback callback, RequestOptions options);
    void Post(RequestPtr request, ResponseCallback callback, StartCallback onStart,
              RequestOptions options);

    Future<Response> Options(RequestPtr request, RequestOptions options);
    Future<Response> Head(RequestPtr request, RequestOptions options);

    Future<Response> Put(RequestPtr request, SinkPtr sink, RequestOptions options);
    Future<Response> Put(RequestPtr request, RequestOptions options);
    Future<Response> Patch(RequestPtr request, SinkPtr sink, RequestOptions options);
    Future<Response> Patch(RequestPtr request, RequestOptions options);
    Future<Response> Delete(RequestPtr request, SinkPtr sink, RequestOptions options);
    Future<Response> Delete(RequestPtr request, RequestOptions options);

private:
    Future<Response> Send(HttpMethod method, RequestPtr request, SinkPtr sink,
                          RequestOptions options);
    Future<Response> Send(HttpMethod method, RequestPtr request, RequestOptions options);
    void Send(HttpMethod method, RequestPtr request, SinkPtr sink, ResponseCallback callback,
              StartCallback onStart, RequestOptions options);
    void Send(HttpMethod method, RequestPtr request, ResponseCallback callback,
              StartCallback onStart, RequestOptions options);

    std::wstring userAgent_;
    Settings defaultSettings_;
    RequestProcessor processor_;
};

}  // namespace ovra::communication::async_http
