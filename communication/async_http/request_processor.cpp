#include "communication/async_http/request_processor.h"

#include <sstream>
#include <utility>

#include "communication/async_http/curl_client_multiplexor.h"
#include "communication/async_http/curl_worker.h"
#include "communication/async_http/shared_response_stream.h"

namespace ovra::communication::async_http {
namespace {

// Set when the thread's empty stream below has been destroyed: the exit destroys the exiting
// thread's before it runs the exit handlers, which may still make requests.
thread_local constinit bool t_emptyStreamGone = false;

struct EmptyStream {
    std::stringstream stream;
    ~EmptyStream() { t_emptyStreamGone = true; }
};

// A new, empty std::stringstream. Building one looks up the stream's locale facets three
// times, once for each of its stream bases; moving the thread's empty one into place looks
// them up once and leaves that one empty again for the next call. It is built anew when the
// global locale has changed since, as a stream built now would take the new one.
std::unique_ptr<std::stringstream> NewStringStream() {
    if (t_emptyStreamGone) return std::make_unique<std::stringstream>();
    // The default TLS model: the library may be loaded with dlopen, where the initial-exec
    // model's fixed room is too small to take the stream.
    thread_local EmptyStream empty;
    if (empty.stream.getloc() != std::locale()) empty.stream = std::stringstream();
    return std::make_unique<std::stringstream>(std::move(empty.stream));
}

}  // namespace

RequestProcessorImpl::RequestProcessorImpl(std::wstring name)
    : worker_(std::make_shared<CurlWorker>(std::move(name), &MakeCurlClientMultiplexor)) {}

RequestProcessorImpl::~RequestProcessorImpl() = default;

void RequestProcessorImpl::AddRequest(std::wstring userAgent, std::unique_ptr<Request> request,
                                      HttpMethod method, std::unique_ptr<std::iostream> sink,
                                      ResponseCallback responseCallback,
                                      std::function<void()> startCallback, RequestOptions options) {
    auto task = std::make_unique<CurlWorker::AddRequestTask>();
    task->method = method;
    task->bodyStream = std::move(sink);
    task->request = std::move(request);
    task->userAgent = std::move(userAgent);
    task->responseCallback = std::move(responseCallback);
    task->startCallback = std::move(startCallback);
    task->options = options;
    worker_->Add(std::move(task));
}

Future<Response> RequestProcessorImpl::AddRequest(std::wstring userAgent,
                                                  std::unique_ptr<Request> request,
                                                  HttpMethod method,
                                                  std::unique_ptr<std::iostream> sink,
                                                  RequestOptions options) {
    ResponseCallback callback;
    Future<Response> future = MakeDefaultCallback(callback);
    AddRequest(std::move(userAgent), std::move(request), method, std::move(sink),
               std::move(callback), nullptr, options);
    return future;
}

Future<Response> RequestProcessorImpl::AddRequest(std::wstring userAgent,
                                                  std::unique_ptr<Request> request,
                                                  HttpMethod method, RequestOptions options) {
    return AddRequest(std::move(userAgent), std::move(request), method, MakeSink(options), options);
}

void RequestProcessorImpl::AddRequest(std::wstring userAgent, std::unique_ptr<Request> request,
                                      HttpMethod method, ResponseCallback responseCallback,
                                      std::function<void()> startCallback, RequestOptions options) {
    AddRequest(std::move(userAgent), std::move(request), method, MakeSink(options),
               std::move(responseCallback), std::move(startCallback), options);
}

void RequestProcessorImpl::CloseAllConnectionsAndClearCache() {
    worker_->Add(std::make_unique<CurlWorker::Task>(CurlWorker::kCloseAllConnections));
}

Future<Response> RequestProcessorImpl::MakeDefaultCallback(ResponseCallback& callback) {
    auto promise = std::make_shared<Promise<Response>>();
    Future<Response> future = promise->GetFuture();
    callback = [promise](Response response) { promise->SetValue(std::move(response)); };
    return future;
}

std::unique_ptr<std::iostream> RequestProcessorImpl::MakeSink(RequestOptions options) {
    if (options & BODY_DATA) return nullptr;
    if (options & SHARED_STREAM) return CreateSharedResponseStream();
    return NewStringStream();
}

RequestProcessor::RequestProcessor(std::wstring name)
    : impl_(std::make_shared<RequestProcessorImpl>(std::move(name))) {}

RequestProcessor DefaultRequestProcessor() {
    // Never destroyed: its worker serves clients until the process ends.
    static RequestProcessor* processor = new RequestProcessor(L"Default");
    return *processor;
}

}  // namespace ovra::communication::async_http
