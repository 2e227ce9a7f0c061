// HTTPDownloader: fetches one document with GET and survives broken transfers: it repeats
// the request up to a retry count, a fixed delay apart, asking with "Range" for the bytes
// still missing, and a stop rule decides which statuses are worth another attempt.
//
//   // 3 retries, 1 s apart
//   ovra::communication::HTTPDownloader downloader(3, 1000, boost::none);
//   std::ofstream file("setup.bin", std::ios::binary);
//   ovra::HttpStatus status =
//       downloader.Download(L"https://127.0.0.1:8443/setup.bin", file, nullptr);
//
// One thread at a time: a download changes the client's request headers and reads its last
// response.
#pragma once

#include <boost/optional/optional.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

#include "base/http/http_status.h"
#include "base/text/string_view.h"
#include "communication/client/http_client.h"
#include "communication/client/range_download.h"

namespace ovra::communication {

class HTTPDownloader {
public:
    // `retries`: attempts after the first (negative: unlimited in practice); `delayMs`: pause
    // before every attempt but the first (negative: none). `stopStatuses`: the statuses that
    // end the download, every other one is tried again (an empty set retries everything);
    // without a set, IsStatusRetriable decides.
    HTTPDownloader(int retries, int delayMs, boost::optional<std::set<HttpStatus>> stopStatuses);
    HTTPDownloader(std::unique_ptr<HTTPClient> client, int retries, int delayMs,
                   boost::optional<std::set<HttpStatus>> stopStatuses);
    // `stopRule` answers true when another attempt is wanted; empty: IsStatusRetriable.
    HTTPDownloader(StopRule stopRule, int retries, int delayMs);
    // A null client is replaced by one with the default user agent.
    HTTPDownloader(std::unique_ptr<HTTPClient> client, StopRule stopRule, int retries, int delayMs);
    virtual ~HTTPDownloader();

    // The client every attempt goes through: headers (a "Range" of the caller's own among
    // them), proxy, server options.
    HTTPClient& Client() { return *client_; }
    const HTTPClient& Client() const { return *client_; }

    int Retries() const { return retries_; }
    int DelayMs() const { return delayMs_; }
    // No retry starts once this much time has passed since a download began.
    void SetRetryTimeLimit(std::chrono::milliseconds limit) { retryTimeLimit_ = limit; }

    // The document (or the range of the client's "Range" header) into `out`; the final
    // status, 416 when the server's answers cannot be joined into one document (or the
    // server refuses the range). An error answer's page never reaches `out` or `sink`.
    HttpStatus Download(StringView url, std::ostream& out, const HTTPClient::Progress& progress);
    // The same, chunk by chunk into `sink`; bytes already handed over are never taken back,
    // so a changed document ends the download as 416.
    HttpStatus Download(StringView url, const HTTPClient::DataCallback& sink,
                        const HTTPClient::Progress& progress);
    // One request; the returned stream fetches the rest of its body by itself when the
    // transfer breaks (as the other forms would, with the remaining retries).
    HTTPClient::ResponsePair Download(StringView url);

    // The default stop rule (see IsStatusRetriable in range_download.h).
    static bool IsStatusRetriable(HttpStatus status);

private:
    std::unique_ptr<HTTPClient> client_;
    int retries_;
    int delayMs_;
    StopRule stopRule_;
    std::chrono::milliseconds retryTimeLimit_ = kDefaultRetryTimeLimit;
};

}  // namespace ovra::communication
