// Where a response body goes, and the numbering of HTTP methods.
#pragma once

#include <cstdint>

namespace ovra::communication {

// The methods a request can use; each request method of the client passes its own.
enum HttpMethod : int32_t {
    COPY = 0,
    GET = 1,
    POST = 2,
    OPTIONS = 3,
    HEAD = 4,
    PUT = 5,
    PATCH = 6,
    DELETE = 7,
};

namespace async_http {

// Flags, combined with |. Without any, the body is written into the sink stream (the
// caller's, or a new in-memory one).
using RequestOptions = uint64_t;
// A stream the caller reads while the body still arrives.
constexpr RequestOptions SHARED_STREAM = 1;
// The body as chunks in Response::body; takes precedence over SHARED_STREAM.
constexpr RequestOptions BODY_DATA = 2;
// The body decoded from the encodings gzip, x-gzip, deflate (zlib or raw) and br, also when
// the request accepts only the identity encoding (which otherwise takes the body as the
// server sent it): for a caller that keeps the document itself and counts none of its bytes
// against the server's lengths or ranges. The progress counts stay those of the bytes as
// sent. A body whose coded stream did not reach its end fails (PartialFile, "Cut transfer:
// ..."), as do bytes after that end and damaged data (TransportError, "Bad transfer: ...")
// and an encoding registered for HTTP that is not decoded here ("compress", "zstd"); a body
// labelled with a name that is no encoding ("binary") is kept as it came, with a WARNING
// naming the label. Without "Accept-Encoding" in the request, "gzip, deflate, br" is offered.
constexpr RequestOptions DECODED_BODY = 4;

}  // namespace async_http
}  // namespace ovra::communication
