// ovra::HttpRequestType, the HTTP methods the RPC library knows, one bit each, and their
// reading from the method name (exact, case-sensitive):
//
//   auto m = ovra::DeStringify<ovra::HttpRequestType>::FromString(ovra::StringView(L"GET"));
//   // m == ovra::HttpRequestType::GET (2); "get" throws ovra::DeStringifyError
#pragma once

#include <cstdint>

#include "base/text/destringify.h"
#include "base/text/string_view.h"

namespace ovra {

enum class HttpRequestType : int32_t {
    POST = 1,
    GET = 2,
    OPTIONS = 4,
    HEAD = 8,
    PUT = 16,
    DELETE = 32,
    LOCK = 64,
    PROPFIND = 128,
    TRACE = 256,
    PATCH = 512,
    REPORT = 1024,
    PROPPATCH = 2048,
    MKCOL = 4096,
    MKCALENDAR = 8192,
    UNLOCK = 16384,
};

// An unknown name throws DeStringifyError "Unknown HTTP method: \"<name>\"".
template <>
struct DeStringify<HttpRequestType, void> {
    static HttpRequestType FromString(const BinaryStringView& text);
    // The first 31 characters, each above 127 as a blank, up to the first NUL.
    static HttpRequestType FromString(const StringView& text);
};

}  // namespace ovra
