/*
 * Turns a libcurl result code into an exception carrying the code and libcurl's own text, decoded
 * from UTF-8 with U+FFFD as the replacement character.
 */
#include "communication/async_http/curl_error.h"

#include <cstring>

#include "base/text/encoding.h"

namespace ovra::communication {
namespace {

std::wstring CurlText(CURLcode code) {
    const char* text = curl_easy_strerror(code);
    return DecodeString<Encoding::UTF8>(text, std::strlen(text),
                                        ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD'));
}

}  // namespace

CurlError::CurlError(CURLcode code) : Exception(static_cast<int>(code), CurlText(code)) {}

}  // namespace ovra::communication
