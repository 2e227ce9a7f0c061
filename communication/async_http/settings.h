// Per-request choices of the transfer engine: proxy, server authentication and TLS options,
// time-outs, speed limit, headers masked in the trace, redirect policy, TLS version bounds,
// connection reuse and response chunk sizes.
//
//   ovra::communication::async_http::Settings settings;
//   settings.timeout = 30000;
//   settings.AddPrivateHeader(std::wstring(L"X-Api-Key"));
//   settings.SetDisableAutoRedirect();
//
// A plain value without a lock; copies share the redirect policy object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text/private_data_masking.h"
#include "base/text/string_view.h"
#include "base/values/enum_flags.h"
#include "communication/client/auth_options.h"
#include "communication/client/internet_proxy.h"

namespace ovra::communication {

enum class HttpConnectionSetting : uint32_t {
    // Every transfer opens a new connection.
    FreshConnect = 1,
    // The connection is closed after the transfer.
    ForbidReuse = 2,
};

enum class RedirectDecision : int32_t { Follow = 0, Refuse = 1, Stop = 2 };

// Decides each redirect; called on the worker thread that runs the transfer.
class IRedirectPolicy {
public:
    virtual ~IRedirectPolicy() = default;
    virtual RedirectDecision Check(StringView currentUrl, StringView redirectUrl) = 0;
};

namespace async_http {

// The redirect response itself becomes the final response.
class DoNotFollowRedirectsPolicy : public IRedirectPolicy {
public:
    RedirectDecision Check(StringView currentUrl, StringView redirectUrl) override;
};

class Settings {
public:
    void SetProxy(InternetProxy value) { proxy = std::move(value); }
    void ResetProxy() { proxy.reset(); }
    void SetServerOptions(ServerAuthOptions options) { serverOptions = std::move(options); }
    void ResetServerOptions() { serverOptions.reset(); }
    // The request's options, or one process-wide default-constructed instance.
    const ServerAuthOptions& ServerOptionsOrDefault() const;

    void SetPrivateHeaders(PrivateHeaderSet headers) { privateHeaders = std::move(headers); }
    // Replaces the set with these names (case is ignored, empty names are skipped).
    void SetPrivateHeaders(std::vector<std::wstring> names);
    void AddPrivateHeader(std::wstring name) { privateHeaders.Add(std::move(name)); }
    void AddPrivateHeader(StringView name) { privateHeaders.Add(name.to_string()); }

    // Redirect responses become final responses.
    void SetDisableAutoRedirect();
    // Empty: every redirect is followed within the redirect budget.
    void SetRedirectPolicy(std::shared_ptr<IRedirectPolicy> policy) {
        redirectPolicy = std::move(policy);
    }
    std::shared_ptr<IRedirectPolicy> RedirectPolicy() const { return redirectPolicy; }

    // Absent: the process-wide proxy rules decide.
    std::optional<InternetProxy> proxy;
    // Absent: the configuration decides whether TLS errors are ignored.
    std::optional<ServerAuthOptions> serverOptions;
    // Milliseconds; 0 switches the limit off. `connectTimeout` 0 leaves connection set-up
    // to `timeout`.
    int32_t timeout = 0;
    int32_t firstByteTimeout = 0;
    int32_t stallTimeout = 0;
    int32_t connectTimeout = 0;
    // Bytes per second, receiving and sending; 0 unlimited.
    int64_t speedLimit = 0;
    PrivateHeaderSet privateHeaders;
    std::shared_ptr<IRedirectPolicy> redirectPolicy;
    // Absent: the configuration decides whether GOST cipher suites may be used.
    std::optional<bool> gostCrypto;
    // libcurl's numbering of SSL versions, 0 to 7 (0 default, 4 TLS 1.0 ... 7 TLS 1.3).
    int32_t tlsMinVersion = 0;
    // Same numbering; 0, 2 and 3 set no maximum.
    int32_t tlsMaxVersion = 0;
    EnumFlags<HttpConnectionSetting> connectionSettings;
    // Bytes; 0 takes the configured default.
    std::size_t responseMinChunkSize = 0;
    std::size_t responseMaxChunkSize = 0;
};

}  // namespace async_http
}  // namespace ovra::communication
