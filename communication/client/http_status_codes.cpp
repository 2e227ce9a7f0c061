/*
 * Translates in both directions between HttpStatus values and HTTP response codes, with one
 * constant row array as the source for both. Lookups by value go through a map built from that
 * array on first use, while lookups by code scan the array itself, because the map is keyed by
 * value. A value without a row comes back as absent from one conversion and as a 500 from the
 * other.
 */
#include "communication/client/http_status_codes.h"

#include <map>
#include <memory>

namespace ovra::communication {
namespace {

// `value` is the number behind HttpStatus and has to agree with that enum, while `code` is the
// response code. The two differ for the compact values (13 goes with 404) and are equal for the
// rest (418 goes with 418).
struct StatusRow {
    int value;
    int code;
    const wchar_t* line;
};

// Value, code and status line of every status that has a response code.
constexpr StatusRow kRows[] = {
    {0, 200, L"200 OK"},
    {9, 304, L"304 Not Modified"},
    {10, 400, L"400 Bad Request"},
    {11, 401, L"401 Unauthorized"},
    {12, 403, L"403 Forbidden"},
    {13, 404, L"404 Not Found"},
    {14, 405, L"405 Method Not Allowed"},
    {15, 406, L"406 Not Acceptable"},
    {16, 407, L"407 Proxy Authentication Required"},
    {17, 408, L"408 Request Timeout"},
    {18, 409, L"409 Conflict"},
    {19, 410, L"410 Gone"},
    {20, 411, L"411 Length Required"},
    {21, 412, L"412 Precondition Failed"},
    {22, 413, L"413 Payload Too Large"},
    {23, 414, L"414 URI Too Long"},
    {24, 415, L"415 Unsupported Media Type"},
    {25, 449, L"449 Retry With"},
    {26, 500, L"500 Internal Server Error"},
    {27, 501, L"501 Not Implemented"},
    {28, 502, L"502 Bad Gateway"},
    {29, 503, L"503 Service Unavailable"},
    {30, 504, L"504 Gateway Timeout"},
    {31, 505, L"505 HTTP Version Not Supported"},
    {201, 201, L"201 Created"},
    {202, 202, L"202 Accepted"},
    {203, 203, L"203 Non-Authoritative Information"},
    {204, 204, L"204 No Content"},
    {205, 205, L"205 Reset Content"},
    {206, 206, L"206 Partial Content"},
    {207, 207, L"207 Multi-Status"},
    {208, 208, L"208 Already Reported"},
    {226, 226, L"226 IM Used"},
    {300, 300, L"300 Multiple Choices"},
    {301, 301, L"301 Moved Permanently"},
    {302, 302, L"302 Found"},
    {303, 303, L"303 See Other"},
    {305, 305, L"305 Use Proxy"},
    {307, 307, L"307 Temporary Redirect"},
    {308, 308, L"308 Permanent Redirect"},
    {402, 402, L"402 Payment Required"},
    {416, 416, L"416 Range Not Satisfiable"},
    {417, 417, L"417 Expectation Failed"},
    {418, 418, L"418 I'm a teapot"},
    {421, 421, L"421 Misdirected Request"},
    {422, 422, L"422 Unprocessable Entity"},
    {423, 423, L"423 Locked"},
    {424, 424, L"424 Failed Dependency"},
    {425, 425, L"425 Unordered Collection"},
    {426, 426, L"426 Upgrade Required"},
    {428, 428, L"428 Precondition Required"},
    {429, 429, L"429 Too Many Requests"},
    {431, 431, L"431 Request Header Fields Too Large"},
    {440, 440, L"440 Login Time-out"},
    {444, 444, L"444 No Response"},
    {450, 450, L"450 Blocked by Windows Parental Controls"},
    {451, 451, L"451 Redirect"},
    {495, 495, L"495 SSL Certificate Error"},
    {496, 496, L"496 SSL Certificate Required"},
    {497, 497, L"497 HTTP Request Sent to HTTPS Port"},
    {498, 498, L"498 Invalid Token"},
    {499, 499, L"499 Client Closed Request"},
    {506, 506, L"506 Variant Also Negotiates"},
    {507, 507, L"507 Insufficient Storage"},
    {508, 508, L"508 Loop Detected"},
    {509, 509, L"509 Bandwidth Limit Exceeded"},
    {510, 510, L"510 Not Extended"},
    {511, 511, L"511 Network Authentication Required"},
    {530, 530, L"530 Site is frozen"},
    {598, 598, L"598 Network read timeout error"},
    {599, 599, L"599 Network connect timeout error"},
};

using StatusTable = std::map<int32_t, std::pair<int, StringView>>;

// A function-local static is initialised once even when several threads arrive together, and the
// map is only read afterwards, so callers need no lock.
const StatusTable& Table() {
    // Never destroyed: transfers that the process's exit leaves running still report
    // statuses.
    static const StatusTable* const table = [] {
        auto rows = std::make_unique<StatusTable>();
        // emplace would silently keep the first of two rows with the same value, so values must
        // stay unique in kRows.
        for (const StatusRow& row : kRows)
            rows->emplace(row.value, std::pair(row.code, StringView(row.line)));
        return rows.release();
    }();
    return *table;
}

}  // namespace

// A number outside the enum is acceptable input: 1000 is looked up, not found, and gives nullopt.
std::optional<std::pair<int, StringView>> StatusToHTTPCodeIfValid(HttpStatus status) {
    const StatusTable& table = Table();
    const auto found = table.find(static_cast<int32_t>(status));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The fallback makes a value without a row look the same as a real InternalServerError; a caller
// that must tell them apart needs StatusToHTTPCodeIfValid.
std::pair<int, StringView> StatusToHTTPCode(HttpStatus status) {
    if (auto known = StatusToHTTPCodeIfValid(status)) return *known;
    return {500, StringView(L"500 Internal Server Error")};
}

HttpStatus HttpCodeToStatus(int code) {
    // Codes with a compact value map onto it; codes that are their own value map onto
    // themselves; other 2xx codes are plain success.
    for (const StatusRow& row : kRows) {
        if (row.code == code) return static_cast<HttpStatus>(row.value);
    }
    // Has to follow the scan: 204 has already returned its own value by now, while 250 has no row
    // and becomes Ok. Codes such as 306, 600 and -1 fall through to UnknownCode.
    if (code >= 200 && code <= 299) return HttpStatus::Ok;
    return HttpStatus::UnknownCode;
}

}  // namespace ovra::communication
