#include "communication/async_http/async_request.h"

#include <boost/iostreams/stream.hpp>
#include <utility>

#include "base/config/config.h"
#include "base/http/session.h"
#include "base/log/log_record.h"
#include "base/text/context_specific_storage.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "communication/async_http/body_data_writer.h"
#include "communication/async_http/curl_error.h"
#include "communication/async_http/curl_worker.h"
#include "communication/async_http/request_hooks.h"
#include "communication/async_http/response_delivery.h"
#include "communication/async_http/shared_response_stream.h"
#include "communication/async_http/stream_response_writer.h"
#include "communication/client/http_status_codes.h"
#include "communication/client/internet_proxy.h"

namespace ovra::communication {
namespace {

std::atomic<uint64_t> nextRequestId{0};

// A clone of the poster's session context, current for the scope.
class SessionScope {
public:
    explicit SessionScope(const std::shared_ptr<IContext>& context)
        : clone_(context ? context->Clone() : nullptr) {
        if (clone_) pusher_.emplace(*clone_);
    }

private:
    std::shared_ptr<IContext> clone_;
    std::optional<ContextPusher> pusher_;
};

// 200 and the other 2xx codes: the answers whose body is the document asked for.
bool IsSuccess(HttpStatus status) {
    const auto value = static_cast<int32_t>(status);
    return value == 0 || (value >= 201 && value <= 299);
}

void LogChunkSizeWarning(uint64_t minimum, uint64_t maximum) {
    auto record = log::LogRecord::Format(logging::Minimal,
                                         L"min response chunk size is greater than max(%1% >= %2%)",
                                         minimum, maximum);
    record.SetMessageType(log::Warning);
    log::Submit(std::move(record));
}

}  // namespace

const async_http::Settings& DefaultRequestSettings() {
    static const async_http::Settings settings;
    return settings;
}

std::optional<std::optional<int>> GetDomainResolveTimeout(const std::wstring& url,
                                                          const async_http::Settings& settings) {
    std::optional<std::optional<int>> result;
    if (settings.proxy || GetGlobalProxy(url)) return result;
    result.emplace();
    if (settings.timeout > 0) result->emplace(settings.timeout);
    return result;
}

HttpStatus CurlCodeToStatus(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpStatus::BadUrl;
        case CURLE_FAILED_INIT:
            return HttpStatus::InitFailed;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
            return HttpStatus::ConnectFailed;
        case CURLE_REMOTE_ACCESS_DENIED:
            return static_cast<HttpStatus>(11);
        case CURLE_PARTIAL_FILE:
            return HttpStatus::PartialFile;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpStatus::Timeout;
        case CURLE_HTTP_POST_ERROR:
        case CURLE_SEND_ERROR:
            return HttpStatus::SendFailed;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpStatus::Aborted;
        case CURLE_RECV_ERROR:
        case CURLE_HTTP2_STREAM:
            return HttpStatus::ReceiveFailed;
        default:
            return HttpStatus::TransportError;
    }
}

AsyncRequest::AsyncRequest(std::wstring agent, std::unique_ptr<async_http::Request> taskRequest,
                           HttpMethod taskMethod, std::unique_ptr<std::iostream> sink,
                           std::function<void(async_http::Response)> responseCallback,
                           std::function<void()> onStart,
                           log::ImmutablePtr<log::ThreadContext> logContext,
                           std::shared_ptr<IContext> session,
                           async_http::RequestOptions requestOptions,
                           const std::weak_ptr<async_http::CurlWorker>& worker)
    : id(nextRequestId.fetch_add(1)),
      userAgent(std::move(agent)),
      method(taskMethod),
      options(requestOptions),
      request(std::move(taskRequest)),
      bodyStream(std::move(sink)),
      sessionContext(std::move(session)),
      startCallback(std::move(onStart)),
      worker_(worker),
      cancelSignal_(async_http::CurlWorker::CancelSignalOf(worker)) {
    url = request->url;
    visitedUrls.push_back(url);
    delivery = std::make_unique<ResponseDelivery>(std::move(responseCallback),
                                                  std::move(logContext), request->logCounter);
    // The request body source is the caller's, and may throw: it is first asked in Start,
    // where a failure ends this request alone. So does a writer that cannot be set up: a
    // request never built would never be answered.
    try {
        SetupResponseWriter(worker);
    } catch (...) {
        setupError_ = std::current_exception();
    }
}

AsyncRequest::~AsyncRequest() {
    // A transfer dropped unanswered, its processor gone, is traced as cut rather than left
    // to the lease's end, which would trace it as a success.
    if (state != State::Done && handleLease) {
        // Late in the process's exit the logging's storage is gone: the transfer is then not
        // traced at all, not even as a success by the lease's end.
        bool traced = false;
        if (ContextSpecificStorage::Instance()) {
            try {
                auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
                handleLease->LogTrace(status ? HttpStatus::ReceiveFailed
                                             : HttpStatus::ConnectFailed);
                traced = true;
            } catch (...) {
            }
        }
        if (!traced) handleLease->trace.enabled = false;
    }
    // The writer's end marks the body failed for its reader; it must not deliver through a
    // delivery that is already gone.
    if (auto* writer = dynamic_cast<CurlBodyDataWriter*>(responseWriter.get())) {
        writer->SetFirstChunkCallback(nullptr);
    }
    if (headerList) curl_slist_free_all(headerList);
}

void AsyncRequest::SetupRequestReader() {
    async_http::IDataSource* source = request->dataSource.get();
    if (!source) return;
    const std::optional<std::size_t> total = source->TotalSize();
    if (total && *total == source->AvailableSize()) return;
    source->SetDataAvailableCallback(
        async_http::CurlWorker::ResumeCallback(worker_, id, false, true));
}

void AsyncRequest::SetupResponseWriter(const std::weak_ptr<async_http::CurlWorker>& worker) {
    if (options & async_http::BODY_DATA) {
        // Read first: a writer destroyed while the constructor unwinds would call back into
        // the half-built request.
        const async_http::Settings& settings = request->GetSettingsRef();
        deliveryFlags |= async_http::BODY_DATA;
        auto writer = std::make_unique<CurlResponseWriter>();
        writer->SetFirstChunkCallback([this] {
            SessionScope session(sessionContext);
            auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
            delivery->Deliver(*this);
        });
        CurlResponseWriter& added = *writer;
        responseWriter = std::move(writer);
        added.AddOnReadyCallback(async_http::CurlWorker::ResumeCallback(worker, id, true, false));
        uint64_t maximum = settings.responseMaxChunkSize;
        if (maximum == 0) {
            maximum = static_cast<uint64_t>(Config::Instance().Get<long>(
                L"Ядро.Сервер приложений.HttpClientResponseMaxChunkSize", 5242880));
        }
        uint64_t minimum = settings.responseMinChunkSize;
        if (minimum == 0) {
            minimum = static_cast<uint64_t>(Config::Instance().Get<long>(
                L"Ядро.Сервер приложений.HttpClientResponseMinChunkSize", 1048576));
        }
        if (minimum >= maximum) {
            LogChunkSizeWarning(minimum, maximum);
            minimum = 0;
        }
        responseWriter->SetMaxChunkSize(maximum);
        responseWriter->SetMinChunkSize(minimum);
        return;
    }
    if ((options & async_http::SHARED_STREAM) && bodyStream) {
        if (auto state = SharedStateOf(*bodyStream)) {
            responseWriter = std::make_unique<CurlSharedStreamResponseWriter>(std::move(state));
            deliveryFlags |= async_http::SHARED_STREAM;
            return;
        }
    }
    // Without a sink the body has nowhere to go; it is then kept in memory and handed out
    // with the response rather than dropped.
    if (!bodyStream) bodyStream = std::make_unique<std::stringstream>();
    responseWriter = std::make_unique<CurlStreamResponseWriter>(*bodyStream);
}

void AsyncRequest::Advance(bool limited) {
    try {
        RunSteps(limited);
    } catch (...) {
        // A step that throws would throw again on every pass and hold up every other
        // transfer; the request ends here instead, alone, with the error logged once.
        const std::exception_ptr error = std::current_exception();
        auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
        std::optional<std::wstring> text = MakeErrorText(std::nullopt, error);
        ErrorMsg(text.value_or(std::wstring()));
        if (state != State::Done) Fail(HttpStatus::TransportError, std::move(text));
    }
}

void AsyncRequest::RunSteps(bool limited) {
    bool visited[6] = {};
    for (;;) {
        const State before = state;
        bool& seen = visited[static_cast<int>(before)];
        if (seen) return;
        seen = true;
        switch (before) {
            case State::Start:
                Start();
                break;
            case State::Resolving:
                CheckResolution();
                break;
            case State::Configure:
                if (limited) return;
                if (std::optional<HttpStatus> failure = ConfigureEasyHandle()) {
                    Fail(failure, std::nullopt);
                } else {
                    state = State::Running;
                }
                break;
            case State::Redirect:
                request->headers.RemoveAll(StringView(L"host"));
                ResolveDomain();
                break;
            case State::Running:
            case State::Done:
                return;
        }
        if (state == before) return;
    }
}

void AsyncRequest::Start() {
    if (setupError_) std::rethrow_exception(setupError_);
    {
        SessionScope session(sessionContext);
        auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
        try {
            ExecuteBeforeHttpRequestCallbacks(*request);
        } catch (...) {
            // A request left in Start would run the failing hooks again on every pass; it
            // ends here with the hook's error instead.
            Fail(HttpStatus::TransportError, MakeErrorText(std::nullopt, std::current_exception()));
            return;
        }
        if (startCallback) {
            try {
                startCallback();
            } catch (...) {
            }
        }
    }
    // After the hooks, which may give the request another source.
    SetupRequestReader();
    ResolveDomain();
}

void AsyncRequest::ResolveDomain() {
    const async_http::Settings& settings =
        request->settings ? *request->settings : DefaultRequestSettings();
    const std::optional<std::optional<int>> timeout = GetDomainResolveTimeout(url, settings);
    if (!timeout) {
        state = State::Configure;
        return;
    }
    if (!domainResolution) {
        WarningMsg(L"Domain resolver doesn't exist");
        domainResolution = std::make_unique<DomainResolution>(*timeout, nullptr);
    }
    domainResolution->Start(url);
    state = State::Resolving;
}

void AsyncRequest::CheckResolution() {
    switch (domainResolution->GetResult()) {
        case DomainResolution::kReady:
            state = State::Configure;
            break;
        case DomainResolution::kFailed:
            Fail(domainResolution->ErrorStatus(), domainResolution->ErrorText());
            break;
        default:
            break;
    }
}

void AsyncRequest::CheckContentLength(const HttpHeaders& headers, uint64_t bodySize) const {
    const boost::optional<uint64_t> declared = headers.ContentLength();
    if (!declared || *declared == bodySize) return;
    SessionScope session(sessionContext);
    ovra::detail::ThrowInternalErrorFormat(
        StringView(L"HTTPClient: не совпадают размер тела запроса, явно заданный через "
                   L"заголовок Content-Length и реальная длина потока с данными. В "
                   L"Content-Length передано %1%, реальная длина потока %2%."),
        *declared, bodySize);
}

void AsyncRequest::OnTransferDone(CURLcode result) {
    SessionScope session(sessionContext);
    auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
    // Ended as a cancel between the pieces of a write ends, not as a failed write.
    if (stoppedByProgress_ && result == CURLE_WRITE_ERROR) result = CURLE_ABORTED_BY_CALLBACK;
    const bool published = status.has_value();
    std::exception_ptr error;
    if (result != CURLE_OK) {
        status = CurlCodeToStatus(result);
        try {
            CurlHandle::CheckResult(handleLease.get(), result);
        } catch (const CurlError& e) {
            const auto code = static_cast<CURLcode>(e.ErrorCode());
            status = CurlCodeToStatus(code);
            if (auto text = headerWatch.LimitText(code)) errorText = std::move(text);
            error = std::current_exception();
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        try {
            status = FollowRedirect();
        } catch (const CurlError& e) {
            status = CurlCodeToStatus(static_cast<CURLcode>(e.ErrorCode()));
            error = std::current_exception();
        } catch (...) {
            // Left unanswered, the request would never end; it fails with the error.
            status = HttpStatus::TransportError;
            error = std::current_exception();
        }
    }
    if (!status) {
        state = State::Redirect;
        return;
    }
    // The body ended before its first byte: one that was due is judged as any other.
    if (!published && !bodyDecoding && result == CURLE_OK && DeclaresBody()) StartBodyDecoding();
    if (bodyDecoding) CheckDecodedBody(result, error);
    state = State::Done;
    if (!published) delivery->Publish(*this, deliveryFlags, error);
    delivery->Finish(*this, error);
}

int AsyncRequest::TransferStillWanted() {
    // The pause ends the pass; the close or the worker's end then ends this transfer as any
    // other under way.
    if (cancelSignal_ && cancelSignal_->Raised()) return ITransferBodyWriter::kBusy;
    if (handleLease && handleLease->ReportProgress() != 0) {
        stoppedByProgress_ = true;
        return ITransferBodyWriter::kFailed;
    }
    return ITransferBodyWriter::kAccepted;
}

void AsyncRequest::CheckDecodedBody(CURLcode result, std::exception_ptr& error) {
    std::optional<ContentDecodingFailure> failure = bodyDecoding->Failure();
    // libcurl ends a body without a length at the connection's close, and a chunked one at
    // its last chunk, without looking inside: only the decoder knows whether it was whole,
    // whatever the answer's status.
    if (!failure && result == CURLE_OK) failure = bodyDecoding->End();
    if (!failure) return;
    // The writer's refusal reads as libcurl's "Failed writing received data to
    // disk/application": the decoder's own text names what failed. A reader of a stream or
    // body handed out early must see a failed end too. A success's body is the document asked
    // for, whose failure is the transfer's; any other answer keeps the server's status, which
    // messages and retries go by, with the failure as its text.
    long code = 0;
    curl_easy_getinfo(easyHandle, CURLINFO_RESPONSE_CODE, &code);
    const HttpStatus answered = HttpCodeToStatus(static_cast<int>(code));
    status = IsSuccess(answered) ? failure->status : answered;
    errorText = failure->text;
    error = std::make_exception_ptr(Exception(-1, failure->text));
}

void AsyncRequest::Fail(std::optional<HttpStatus> failure, std::optional<std::wstring> text) {
    state = State::Done;
    if (text && !text->empty()) errorText = std::move(text);
    if (failure) status = failure;
    PublishResponse(deliveryFlags);
    FinishResponse(nullptr);
}

void AsyncRequest::Abort() {
    if (state == State::Done) return;
    auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
    state = State::Done;
    // The writer must see a failed end: a reader of a stream or body handed out early
    // would otherwise take the cut body for a whole one.
    const std::exception_ptr error = std::make_exception_ptr(
        Exception(-1, L"The transfer was aborted: the connections were closed"));
    if (status) {
        status = HttpStatus::ReceiveFailed;
    } else {
        status = HttpStatus::ConnectFailed;
        PublishResponse(deliveryFlags);
    }
    FinishResponse(error);
}

void AsyncRequest::PublishResponse(async_http::RequestOptions flags) {
    SessionScope session(sessionContext);
    delivery->Publish(*this, flags, nullptr);
}

void AsyncRequest::FinishResponse(std::exception_ptr error) {
    SessionScope session(sessionContext);
    auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
    delivery->Finish(*this, error);
}

async_http::Response AsyncRequest::MakeResponse(std::exception_ptr error) {
    return async_http::Response(status.value_or(HttpStatus::TransportError),
                                MakeErrorText(errorText, error), std::move(bodyStream),
                                responseHeaders, request->cookies, request->meta, visitedUrls,
                                reasonPhrase);
}

}  // namespace ovra::communication
