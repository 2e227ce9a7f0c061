/*
 * Builds a response by moving each part into place and hands out its body stream, throwing when
 * there is none.
 */
#include "communication/async_http/response.h"

#include <utility>

#include "base/text/exception.h"

namespace ovra::communication::async_http {

Response::Response(HttpStatus status, std::optional<std::wstring> errorText,
                   std::unique_ptr<std::istream> data, HttpHeaders headers, CookieStorage cookies,
                   std::wstring meta, std::vector<std::wstring> visitedUrls,
                   std::optional<std::wstring> reasonPhrase)
    : status(status),
      errorText(std::move(errorText).value_or(std::wstring())),
      data(std::move(data)),
      headers(std::move(headers)),
      cookies(std::move(cookies)),
      meta(std::move(meta)),
      visitedUrls(std::move(visitedUrls)),
      reasonPhrase(std::move(reasonPhrase)) {}

// Moving takes the stream's ownership along, so Data() on the moved-from response throws.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

// The reference stays owned by the response: SetData() destroys the stream it replaces, which
// leaves earlier references dangling.
std::istream& Response::Data() {
    if (!data) throw Exception(-1, L"No data in async http response");
    return *data;
}

}  // namespace ovra::communication::async_http
