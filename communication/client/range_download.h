// The retry loop of downloads: fetches a byte range of a document with GET through a
// synchronous client, asking for the bytes still missing after each broken attempt. Used by
// HTTPDownloader and by the HTTP stream device when it resumes a broken body.
//
// Bytes are only ever appended to what the destination holds when the server answers 206
// with a "Content-Range" that starts exactly where the held bytes end, for the same
// document (the same ETag and Last-Modified as the answer that gave the held bytes). Any
// other answer to a resumption starts the download again from its beginning when the
// destination can be rewound, and ends it as 416 otherwise. An error answer's page never
// reaches the destination: it is dropped unread, and the attempt is tried again as the stop
// rule says, save a 416 to a range, which ends the download at once.
//
// Downloads accept only the identity encoding and take the body as the server sends it: its
// lengths and ranges count those bytes, so a body decoded on arrival could neither be checked
// against them nor resumed. A server that encodes the document anyway (a stored ".gz" file
// served with "Content-Encoding: gzip") gives its stored bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/http/http_headers.h"
#include "base/http/http_status.h"
#include "communication/client/http_client.h"

namespace ovra::communication {

using StopRule = std::function<bool(HttpStatus)>;

// No retry starts once this much time has passed since the download began.
constexpr std::chrono::milliseconds kDefaultRetryTimeLimit = std::chrono::minutes(30);

// What identifies the version of a document; empty values were not sent.
struct DocumentValidators {
    std::optional<std::wstring> etag;
    std::optional<std::wstring> lastModified;
    bool Known() const { return etag || lastModified; }
};

// The "ETag" and "Last-Modified" of an answer.
DocumentValidators ValidatorsOf(const HttpHeaders& headers);

// What a download may do beyond the byte range and the retry counts.
struct RangeDownloadOptions {
    // The validators of the document whose bytes the destination already holds.
    DocumentValidators validators;
    // Empties the destination to start again from the first byte; false (or no function)
    // when it cannot.
    std::function<bool()> rewind;
    std::chrono::milliseconds retryTimeLimit = kDefaultRetryTimeLimit;
};

// How the HTTP stream device fetches the rest of a body after its transfer broke.
struct DownloadResumeContext {
    std::unique_ptr<HTTPClient> client;
    std::wstring url;
    int64_t from = 0;
    int64_t to = -1;
    int retries = 0;
    int delayMs = 0;
    StopRule stopRule;
    // Of the answer that delivered the bytes the device holds.
    DocumentValidators validators;
    std::chrono::milliseconds retryTimeLimit = kDefaultRetryTimeLimit;
};

// Downloads bytes `from`..`to` of the document (see ByteRange) into `sink`, of which the
// destination already holds `offset` bytes. Makes up to 1 + `retries` attempts, `delayMs`
// apart, while the stop rule (empty: IsStatusRetriable) asks for them and the time limit
// allows; a cancel by the progress callback ends it at once, as Aborted. Returns the last
// status, or 416 when the server's answer does not continue the held bytes. The client's
// "Range" and "Accept-Encoding" headers are as before afterwards, on every path. Exceptions of
// the client, the sink and the stop rule pass through.
HttpStatus DownloadRange(HTTPClient& client, const std::wstring& url,
                         const HTTPClient::DataCallback& sink, const HTTPClient::Progress& progress,
                         int64_t from, int64_t to, int64_t offset, int retries, int delayMs,
                         const StopRule& stopRule, const RangeDownloadOptions& options = {});

// DownloadRange into a stream. With `offset` 0 and a seekable stream, a changed document is
// downloaded again over what was written; when it turns out shorter than what was written
// before, the result is 416 (the stream's tail would be stale).
HttpStatus DownloadStream(HTTPClient& client, const std::wstring& url, std::ostream& out,
                          const HTTPClient::Progress& progress, int64_t from, int64_t to,
                          int64_t offset, int retries, int delayMs, const StopRule& stopRule,
                          const DocumentValidators& validators = {},
                          std::chrono::milliseconds retryTimeLimit = kDefaultRetryTimeLimit);

// While it lives, the client's requests accept only the identity encoding: one
// "Accept-Encoding: identity" line stands for all of the client's own. Its end puts the
// client's own "Accept-Encoding" and "Range" lines back as they were when it began, also
// when an exception ends the download.
class DownloadHeadersScope {
public:
    explicit DownloadHeadersScope(HTTPClient& client);
    ~DownloadHeadersScope();
    DownloadHeadersScope(const DownloadHeadersScope&) = delete;
    DownloadHeadersScope& operator=(const DownloadHeadersScope&) = delete;

private:
    HTTPClient& client_;
    std::vector<std::wstring> encodings_;
    std::vector<std::wstring> ranges_;
};

// The default stop rule: true (try again) for 408, 500 to 599 except 511, the transport
// outcomes 32 to 37 and every other code from 201 to 599 that is its own value.
bool IsStatusRetriable(HttpStatus status);

}  // namespace ovra::communication
