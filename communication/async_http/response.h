// async_http::Response: what the engine gives back: status, error text, body (as a stream
// or as chunks), headers, cookies and the URLs visited through redirects.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/http/body_data.h"
#include "base/http/http_headers.h"
#include "base/http/http_status.h"
#include "communication/client/cookie_storage.h"

namespace ovra::communication::async_http {

class Response {
public:
    // An absent error text leaves errorText empty; body starts empty.
    Response(HttpStatus status, std::optional<std::wstring> errorText,
             std::unique_ptr<std::istream> data, HttpHeaders headers, CookieStorage cookies,
             std::wstring meta, std::vector<std::wstring> visitedUrls,
             std::optional<std::wstring> reasonPhrase);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    // Throws ovra::Exception "No data in async http response" without a body stream.
    std::istream& Data();
    void SetData(std::unique_ptr<std::istream> stream) { std::swap(data, stream); }
    void SetResponseBody(std::unique_ptr<BodyData> value) { std::swap(body, value); }

    HttpStatus status;
    // Empty when the transfer succeeded.
    std::wstring errorText;
    std::unique_ptr<std::istream> data;
    HttpHeaders headers;
    CookieStorage cookies;
    std::wstring meta;
    // The request's URL, then each redirect target followed; the last is the final one.
    std::vector<std::wstring> visitedUrls;
    // The phrase after the code of the first status line that carried one.
    std::optional<std::wstring> reasonPhrase;
    // The body in BODY_DATA mode.
    std::unique_ptr<BodyData> body;
};

}  // namespace ovra::communication::async_http
