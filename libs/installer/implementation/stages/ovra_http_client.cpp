#include "libs/installer/implementation/stages/ovra_http_client.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "base/http/http_headers.h"
#include "base/http/http_status.h"
#include "base/text/private_data_masking.h"
#include "communication/async_http/client.h"
#include "communication/client/http_status_codes.h"
#include "communication/client/user_agent.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace async_http = ovra::communication::async_http;

namespace {

// The state one request shares between its handle and the transfer thread.
struct ClientHandler {
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> cancelled{false};
    // Written once, before `finished` is set, and read only after it was seen set.
    std::wstring failure;
};

class OvraHttpRequest final : public IHttpRequest {
public:
    explicit OvraHttpRequest(std::shared_ptr<ClientHandler> handler)
        : handler_(std::move(handler)) {}

    bool IsFinished() const override { return handler_->finished; }
    bool IsFailed() const override { return handler_->finished && handler_->failed; }
    void Cancel() override { handler_->cancelled = true; }
    std::wstring FailureText() const override {
        return IsFailed() ? handler_->failure : std::wstring();
    }

private:
    std::shared_ptr<ClientHandler> handler_;
};

std::wstring FromUtf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

// What ended a failed request, as the engine tells it: the status line of the server's
// answer, the engine's own text of why there was none, or at least the engine's status.
std::wstring FailureCause(const async_http::Response& response) {
    std::wstring cause;
    if (const auto code = communication::StatusToHTTPCodeIfValid(response.status)) {
        cause = L"HTTP " + code->second.to_string();
    }
    if (!response.errorText.empty()) cause += (cause.empty() ? L"" : L": ") + response.errorText;
    if (cause.empty()) {
        cause = L"HTTP engine status " + std::to_wstring(static_cast<int32_t>(response.status));
    }
    return cause;
}

async_http::Settings SettingsFor(const HttpTimeouts& limits) {
    async_http::Settings settings;
    settings.connectTimeout = limits.connect;
    settings.firstByteTimeout = limits.stall;
    settings.stallTimeout = limits.stall;
    settings.timeout = limits.total;
    return settings;
}

}  // namespace

class OvraHttpClientImpl {
public:
    OvraHttpClientImpl() : client_(ovra::communication::GetDefaultUserAgent()) {}

    std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                              std::unique_ptr<std::iostream> body) {
        if (!options.onFinished) {
            ZK_LOG_ERROR(L"Finished callback is not set! Cannot send request");
            return nullptr;
        }
        auto handler = std::make_shared<ClientHandler>();
        auto request = std::make_unique<async_http::Request>();
        HttpHeaders headers;
        for (const auto& [name, value] : options.headers) {
            headers.Add(FromUtf8(name), FromUtf8(value));
        }
        request->SetHeaders(headers);
        const std::wstring url = FromUtf8(options.url);
        request->SetUrl(url);
        request->SetSettings(SettingsFor(options.timeouts));
        // A signed address's token is as good as a password while it lasts.
        const std::wstring shown = HideUrlSecrets(url);
        auto onResponse = [handler, options, shown](async_http::Response response) {
            if (response.status != HttpStatus::Ok) {
                // The engine's text may name the address again (a redirect's target).
                handler->failure = shown + L": " + HideUrlSecretsInText(FailureCause(response));
                // The caller says whether the failure ends its work; a cancelled request
                // failed because its caller gave it up.
                if (handler->cancelled) {
                    ZK_LOG_INFO(L"Cancelled request ended: %1%", handler->failure);
                } else {
                    ZK_LOG_WARNING(L"Request failed: %1%", handler->failure);
                }
                handler->failed = true;
            }
            handler->finished = true;
            std::unique_ptr<std::istream> stream = std::move(response.data);
            options.onFinished(std::move(stream));
        };
        // The transfer asks this now and then, also while the server sends nothing: a
        // cancelled request stops there, instead of at its stall limit.
        request->SetProgressCallback(
            [handler, options](long long expected, long long received, long long, long long) {
                if (handler->cancelled) return 1;
                if (options.onProgress) options.onProgress(expected, received);
                return 0;
            });
        auto handle = std::make_unique<OvraHttpRequest>(handler);
        // Every caller keeps the document itself and counts none of its bytes against the
        // server's lengths or ranges: a body the server encodes although it was asked for
        // identity is decoded, and one whose coded stream did not end fails as a cut
        // transfer.
        client_.Get(std::move(request), std::move(body), std::move(onResponse),
                    async_http::DECODED_BODY);
        ZK_LOG_DEBUG(L"Created request: url %1%", shown);
        return handle;
    }

private:
    async_http::Client client_;
};

OvraHttpClient::OvraHttpClient() : impl_(std::make_unique<OvraHttpClientImpl>()) {}
OvraHttpClient::~OvraHttpClient() = default;

std::unique_ptr<IHttpRequest> OvraHttpClient::SendRequest(const HttpReqOptions& options,
                                                          std::unique_ptr<std::iostream> body) {
    return impl_->SendRequest(options, std::move(body));
}

}  // namespace ovra::zenkard
