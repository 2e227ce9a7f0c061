// The trace of one leased curl handle: headers sent and received (private values masked),
// body sizes and libcurl's messages, each with a time stamp. When the transfer ends it
// becomes one "[http]" log record, followed by libcurl's phase timings, at the level the
// logging policy gives.
//
//   #include "communication/async_http/async_request.h"
//   using ovra::communication::TransferTrace;
//   CURL* easy = curl_easy_init();
//   TransferTrace trace;
//   curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &TransferTrace::DebugCallback);
//   curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &trace);
//   CURLcode result = curl_easy_perform(easy);
//   trace.Log(easy, ovra::communication::CurlCodeToStatus(result));
//
// Secrets never reach the record in clear: credential headers ("Authorization",
// "Proxy-Authorization", "Cookie", "Set-Cookie"), the names in the private set, session ids
// and user information inside URLs are masked. Used by the thread that drives the transfer.
//
// Events are kept as libcurl gave them; their texts are made, and secrets masked, only when
// the record is written: most traces are dropped by the level, and making a text for every
// header line of every transfer would cost more than the transfer's own work.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/http/http_status.h"
#include "base/log/log_timestamp.h"
#include "base/text/private_data_masking.h"

namespace ovra::communication {

class TransferTrace {
public:
    // One event: its type, and where its bytes lie in `eventBytes` (messages and headers) or
    // its byte count (bodies).
    struct Entry {
        int type = CURLINFO_END;
        std::size_t offset = 0;
        uint64_t size = 0;
        // The count of the response chunks beyond the ninth: shown as a body entry but
        // not an event of its own.
        bool summed = false;
        log::LogTimestamp time;
    };

    // Empties the trace and enables it; the start is now.
    void Restart();
    // One libcurl debug event; never throws.
    void OnDebug(curl_infotype type, const char* data, std::size_t size) noexcept;
    // The summed size of the response chunks beyond the ninth, as one entry.
    void FlushResponseBytes();
    // Writes the record once per restart; never throws. The private set must still be alive.
    void Log(CURL* easy, HttpStatus status) noexcept;
    void SetPrivateHeaders(const PrivateHeaderSet* headers) { privateHeaders = headers; }

    // CURLOPT_DEBUGFUNCTION with the trace as CURLOPT_DEBUGDATA.
    static int DebugCallback(CURL* easy, curl_infotype type, char* data, std::size_t size,
                             void* trace);

    std::vector<Entry> entries;
    // The bytes of the messages and headers, one after the other: one buffer for the whole
    // transfer instead of one per event.
    std::string eventBytes;
    log::LogTimestamp start;
    const PrivateHeaderSet* privateHeaders = nullptr;
    uint64_t pendingResponseBytes = 0;
    unsigned responseChunks = 0;
    bool enabled = false;

private:
    void AppendHeaders(std::wstring& text, const std::wstring& block) const;
    // The entry's text; `previousType` is the type of the last event shown before it.
    std::wstring EntryText(const Entry& entry, int previousType) const;
};

// The value to write for a header: private and credential headers masked.
std::wstring MaskedHeaderValue(StringView name, StringView value,
                               const PrivateHeaderSet* privateHeaders);

}  // namespace ovra::communication
