// Where a response body goes, and the numbering of HTTP methods.
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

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
//
// Whatever the flags, the engine undoes the body's codings itself: its transfer codings (all
// but "chunked", which libcurl undoes) and its content codings, gzip, x-gzip, deflate (zlib
// or raw) and br, unless the request accepts only the identity encoding without asking for
// DECODED_BODY. A body whose coded stream did not reach its end fails (PartialFile, "Cut
// transfer: ..."), whatever ended it (its length, the last chunk, the connection's close) and
// also when it ended before its first byte, as do bytes after that end and damaged data
// (TransportError, "Bad transfer: ...") and a coding registered for HTTP that is not decoded
// here ("compress", "zstd") or a transfer coding no one knows; so under every success status.
// An answer of any other status keeps it, with that text as its error text. A gzip body may
// hold several members one after another. A body labelled with a content coding that is no
// encoding ("binary") is kept as it came, with a WARNING naming the label. Without "Accept-Encoding" in the request, "gzip,
// deflate, br" is offered. The progress counts stay those of the bytes as sent.
using RequestOptions = uint64_t;
// A stream the caller reads while the body still arrives.
constexpr RequestOptions SHARED_STREAM = 1;
// The body as chunks in Response::body; takes precedence over SHARED_STREAM.
constexpr RequestOptions BODY_DATA = 2;
// The body's content codings undone also when the request accepts only the identity encoding
// (which otherwise takes the body as the server sent it): for a caller that keeps the
// document itself and counts none of its bytes against the server's lengths or ranges.
constexpr RequestOptions DECODED_BODY = 4;

}  // namespace async_http
}  // namespace ovra::communication
