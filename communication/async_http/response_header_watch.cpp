#include "communication/async_http/response_header_watch.h"

namespace ovra::communication {
namespace {

// libcurl takes response header lines up to 100 KiB and 300 KiB of them in all: a failed
// receive once this much has come can only be the line that went past the total.
constexpr uint64_t kNearTotalLimit = (300 - 100) * 1024;

}  // namespace

void ResponseHeaderWatch::Saw(std::string_view line) {
    bytes_ += line.size();
    if (line.substr(0, 5) == "HTTP/") {
        // A new block: after a proxy's answer to CONNECT or an informational response.
        const std::size_t space = line.find(' ');
        informational_ =
            space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
        finalHeadersEnded_ = false;
    } else if (line == "\r\n" || line == "\n") {
        finalHeadersEnded_ = !informational_;
    }
}

std::optional<std::wstring> ResponseHeaderWatch::LimitText(CURLcode code) const {
    if (finalHeadersEnded_) return std::nullopt;
    if (code == CURLE_OUT_OF_MEMORY) return std::wstring(L"A response header is too long");
    if (code == CURLE_RECV_ERROR && bytes_ >= kNearTotalLimit) {
        return std::wstring(L"Too many response headers");
    }
    return std::nullopt;
}

}  // namespace ovra::communication
