// What a transfer's header callback has seen of the response headers, to tell libcurl's
// limits on them from other failures: libcurl reports a header line longer than it takes as
// running out of memory, and more header bytes than it takes as a failed receive. Neither
// says what happened; the texts here do.
//
//   ovra::communication::ResponseHeaderWatch watch;
//   std::wstring errorText;
//   watch.Restart();                         // a transfer starts
//   watch.Saw("HTTP/1.1 200 OK\r\n");        // each line of the header callback
//   CURLcode result = CURLE_WRITE_ERROR;     // how the transfer ended
//   if (auto text = watch.LimitText(result)) errorText = *text;
//
// Used by the thread that drives the transfer.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovra::communication {

class ResponseHeaderWatch {
public:
    void Restart() { *this = ResponseHeaderWatch(); }
    // One line as the header callback got it, line end included.
    void Saw(std::string_view line);
    // The text for a transfer that ended with `code` while the headers of its final
    // response were still arriving, when `code` is how libcurl reports one of its limits.
    std::optional<std::wstring> LimitText(CURLcode code) const;

private:
    uint64_t bytes_ = 0;
    bool informational_ = false;
    bool finalHeadersEnded_ = false;
};

}  // namespace ovra::communication
