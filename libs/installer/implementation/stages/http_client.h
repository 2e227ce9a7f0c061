// The installer's HTTP interface: stages send GET requests through IHttpClient and follow
// each through its IHttpRequest handle; the body goes into a stream the caller supplies.
//
//   HttpReqOptions options;
//   options.url = "http://127.0.0.1:8080/version";
//   options.onFinished = [](std::unique_ptr<std::istream> body) { ... };   // worker thread
//   std::unique_ptr<IHttpRequest> request =
//       client.SendRequest(options, std::make_unique<std::stringstream>());
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovra::zenkard {

// Time limits of one request, in milliseconds; 0 switches a limit off. Every request has
// connect and stall limits, so a server that stops answering fails the request instead of
// holding the stage for ever; `total` bounds small documents as a whole.
struct HttpTimeouts {
    int32_t connect = 30000;
    int32_t stall = 60000;
    int32_t total = 0;
};

struct HttpReqOptions {
    std::string url;                                           // absolute, UTF-8
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    // Called once when the transfer ends, whatever the outcome, on the transfer thread,
    // with the stream given to SendRequest. Required.
    std::function<void(std::unique_ptr<std::istream>)> onFinished;
    // (bytes expected, 0 while unknown; bytes received), on the transfer thread. Optional.
    std::function<void(int64_t, int64_t)> onProgress;
    HttpTimeouts timeouts;
};

class IHttpRequest {
public:
    virtual ~IHttpRequest() = default;
    virtual bool IsFinished() const = 0;
    // False until finished; then whether the answer was anything but 200 OK.
    virtual bool IsFailed() const = 0;
    // Asks the transfer to stop at its next progress report (only with onProgress). Any
    // thread.
    virtual void Cancel() = 0;
    // Once failed: the request's URL without user information and what ended it, as the
    // HTTP engine tells it (the status line of the server's answer, or why no answer came:
    // the name not resolved, the connection or the certificate refused, a time limit run
    // out). Empty until then. Any thread.
    virtual std::wstring FailureText() const = 0;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // Starts a GET whose body is written into `body` (not null) and returns at once; an
    // empty pointer when onFinished is empty. onFinished may run before this returns.
    virtual std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                                      std::unique_ptr<std::iostream> body) = 0;
};

}  // namespace ovra::zenkard
