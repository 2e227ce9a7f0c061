#include "communication/async_http/response_delivery.h"

#include <memory>
#include <utility>

#include "base/process/process.h"
#include "base/process/thread_name.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "communication/async_http/async_request.h"
#include "communication/async_http/body_data_writer.h"
#include "communication/async_http/request_hooks.h"

namespace ovra::communication {
namespace {

log::ImmutablePtr<log::ThreadContext> WorkerLogContext(
    const log::ImmutablePtr<log::ThreadContext>& poster, int64_t logCounter) {
    std::unique_ptr<log::ThreadContext> context = log::ThreadContext::Clone(poster);
    context->threadId = Process::CurrentProcessTid();
    const std::wstring name = GetCurrentThreadName();
    context->threadName.assign(name.data(), name.size());
    context->operationNumber =
        logCounter != 0 ? logCounter : logging::ContinuoslyIncreasingCounterValue();
    context->Freeze();
    return log::ImmutablePtr<log::ThreadContext>(std::move(context));
}

}  // namespace

std::optional<std::wstring> MakeErrorText(std::optional<std::wstring> text,
                                          std::exception_ptr error) {
    if (text) return text;
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.ErrorMessage();
    } catch (const std::exception& e) {
        return DecodeExceptionMessage(BinaryStringView(e.what()));
    } catch (...) {
        return std::wstring(L"Unknown exception");
    }
}

ResponseDelivery::ResponseDelivery(std::function<void(async_http::Response)> callback,
                                   log::ImmutablePtr<log::ThreadContext> posterContext,
                                   int64_t logCounter)
    : logContext_(WorkerLogContext(posterContext, logCounter)), callback_(std::move(callback)) {}

void ResponseDelivery::Publish(AsyncRequest& request, async_http::RequestOptions flags,
                               std::exception_ptr error) {
    pending_ = request.MakeResponse(error);
    if (flags & async_http::BODY_DATA) {
        pending_->SetResponseBody(
            std::make_unique<BodyData>(request.responseWriter->TakeBodyData()));
    } else if (flags & async_http::SHARED_STREAM) {
        auto scope = log::ThreadContext::SetScoped(logContext_);
        Deliver(request);
    }
}

void ResponseDelivery::Finish(AsyncRequest& request, std::exception_ptr error) {
    if (request.responseWriter) {
        // A body handed out before the end tells its reader how the transfer ended.
        if (auto* writer = dynamic_cast<CurlBodyDataWriter*>(request.responseWriter.get())) {
            writer->SetOutcome({request.status.value_or(HttpStatus::TransportError),
                                MakeErrorText(request.errorText, error).value_or(std::wstring())});
        }
        request.responseWriter->Finish(error);
    }
    if (!pending_) return;
    // The response as built again from its parts with the final status: only the status,
    // the error text and the body change, so they are set in place rather than moving the
    // headers and the rest twice more.
    async_http::Response& pending = *pending_;
    pending.status = request.status.value_or(HttpStatus::TransportError);
    pending.errorText = MakeErrorText(request.errorText, error).value_or(std::wstring());
    pending.body.reset();
    Deliver(request);
}

void ResponseDelivery::Deliver(AsyncRequest& request) {
    if (!pending_) return;
    if (request.handleLease) {
        request.handleLease->LogTrace(request.status.value_or(HttpStatus::TransportError));
    }
    std::exception_ptr hookError;
    try {
        ExecuteAfterHttpRequestCallbacks(*request.request, *pending_);
    } catch (...) {
        // The request still gets its answer: failed, with the hook's error.
        hookError = std::current_exception();
        pending_->status = HttpStatus::TransportError;
        pending_->errorText = MakeErrorText(std::nullopt, hookError).value_or(std::wstring());
    }
    async_http::Response response = std::move(*pending_);
    pending_.reset();
    if (callback_) {
        try {
            callback_(std::move(response));
        } catch (...) {
            // The caller's failure is the caller's; the worker goes on with the next transfer.
        }
    }
    // A transfer still running ends with the hook's error.
    if (hookError) std::rethrow_exception(hookError);
}

}  // namespace ovra::communication
