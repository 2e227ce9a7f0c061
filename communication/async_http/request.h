// async_http::Request: what a caller hands to the asynchronous client: address, headers,
// cookies, body source, progress callback and settings.
//
//   std::string payload = "{\"a\":1}";
//   ovra::communication::async_http::Settings settings;
//   settings.timeout = 30000;
//   ovra::communication::async_http::Request request(L"https://127.0.0.1:8443/upload");
//   request.SetData(ovra::ArrayView<char>(payload.data(), payload.size()));
//   request.SetSettings(settings);
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "base/http/body_data.h"
#include "base/http/http_headers.h"
#include "base/text/array_view.h"
#include "communication/async_http/data_source.h"
#include "communication/async_http/settings.h"
#include "communication/client/cookie_storage.h"

namespace ovra::communication::async_http {

class Request {
public:
    // Expected and current download bytes, expected and current upload bytes; a non-zero
    // result aborts the transfer. Runs on the worker thread.
    using ProgressCallback = std::function<int(long long, long long, long long, long long)>;

    Request();
    // The service address starts as a copy of the URL.
    explicit Request(std::wstring url);
    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;
    ~Request();

    void SetUrl(std::wstring url) { this->url = std::move(url); }
    void SetServiceAddress(std::wstring address) { serviceAddress = std::move(address); }
    void SetMeta(std::wstring text) { meta = std::move(text); }
    void SetHeaders(HttpHeaders value) { headers = std::move(value); }
    void SetSettings(Settings value) { settings = std::move(value); }
    bool HasSettings() const { return settings.has_value(); }
    // Throws the internal error "async_http::Request: settings not set" without settings.
    const Settings& GetSettingsRef() const;
    void SetProgressCallback(ProgressCallback callback) { progressCallback = std::move(callback); }

    // The body, read from the stream's start; an empty pointer removes the body.
    void SetStream(std::unique_ptr<std::istream> stream);
    // The caller's stream, not owned: it must live until the response arrives.
    void SetExternalStream(std::istream& stream);
    // A copy of the bytes.
    void SetData(ArrayView<char> data);
    void SetBodyData(BodyData body);
    void SetDataSource(std::unique_ptr<IDataSource> source);

    std::wstring url;
    // Names the service the request is for; the engine does not read it.
    std::wstring serviceAddress;
    // Copied into the response.
    std::wstring meta;
    // Without "Accept-Encoding" every encoding the engine decodes is offered, and the body
    // comes decoded; with it, those it names, and the body comes decoded all the same.
    // "identity" alone takes the body with the content codings the server gave it, unless
    // the request's options ask for DECODED_BODY (request_options.h).
    HttpHeaders headers;
    // Sent with the request; the cookies each response sets are added for the next hop.
    CookieStorage cookies;
    std::optional<Settings> settings;
    // 0: the worker takes the next value of the process-wide counter.
    int64_t logCounter = 0;
    ProgressCallback progressCallback;
    std::unique_ptr<IDataSource> dataSource;
};

}  // namespace ovra::communication::async_http
