// Conversions between response codes, ovra::HttpStatus values and status lines.
//
//   ovra::communication::HttpCodeToStatus(404);  // ovra::HttpStatus::NotFound
//   ovra::communication::StatusToHTTPCode(ovra::HttpStatus::NotFound);  // {404, L"404 Not Found"}
//
// Status lines are views into static text, valid for the life of the process. All functions
// are thread-safe.
#pragma once

#include <optional>
#include <utility>

#include "base/http/http_status.h"
#include "base/text/string_view.h"

namespace ovra::communication {

// The code and status line of a value; empty for transport outcomes and unknown values.
std::optional<std::pair<int, StringView>> StatusToHTTPCodeIfValid(HttpStatus status);

// As StatusToHTTPCodeIfValid, but a value without a code reads as (500, "500 Internal Server
// Error").
std::pair<int, StringView> StatusToHTTPCode(HttpStatus status);

// The value of a response code: 2xx codes without a value of their own give HttpStatus::Ok,
// codes the table does not know give HttpStatus::UnknownCode.
HttpStatus HttpCodeToStatus(int code);

}  // namespace ovra::communication
