/*
 * Fetches part or all of a document over HTTP and asks again for what is missing when a transfer
 * breaks off. DownloadRange runs the loop: its accept check judges an answer's head before any
 * body bytes pass to the sink, then Classify compares the bytes counted with the answer's headers
 * and moves the range past them for the next request. The range, the count of held bytes and the
 * validators must change together, because the next accept check reads all three.
 * DownloadHeadersScope borrows the client's headers for the duration, and DownloadStream adds a
 * destination that can be rewound.
 */
#include "communication/client/range_download.h"

#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "base/log/log_record.h"
#include "base/text/private_data_masking.h"
#include "communication/client/byte_range.h"
#include "communication/client/http_status_codes.h"
#include "communication/client/parsed_url.h"

namespace ovra::communication {
namespace {

using Clock = std::chrono::steady_clock;

void Debug(const std::wstring& line) {
    log::Submit(log::LogRecord::Create(logging::Debug, StringView(line)));
}

std::wstring StatusLine(HttpStatus status) { return StatusToHTTPCode(status).second.to_string(); }

// An absent header gives nullopt, not an empty string; ContinuesDocument relies on this to skip a
// validator that the held bytes came without.
std::optional<std::wstring> HeaderValue(const HttpHeaders& headers, const wchar_t* name) {
    const auto value = headers.TryGet(name);
    if (!value) return std::nullopt;
    return value->to_string();
}

// Both bounds count: 8 and 37 pass, 9 and 31 do not. The numbers are the enum's own values, not
// HTTP codes.
bool IsTransportOutcome(HttpStatus status) {
    const auto value = static_cast<int32_t>(status);
    return (value >= 1 && value <= 8) || (value >= 32 && value <= 37);
}

// Resumable also covers an attempt that brought no bytes, with the range left as it was.
// Mismatched means that the answer cannot be fitted to the range asked for.
enum class Outcome { Complete, Resumable, Mismatched };

// Whether an answer to a resumption continues the held bytes of the same document: 206,
// a "Content-Range" from the first missing byte (for the suffix form: up to the document's
// end), and the validators of the held bytes.
bool ContinuesDocument(const async_http::Response& response, ByteRange missing,
                       const DocumentValidators& held) {
    if (response.status != HttpStatus::PartialContent) return false;
    const std::optional<std::wstring> value = HeaderValue(response.headers, L"Content-Range");
    if (!value) return false;
    const ContentRange range = ParseContentRange(*value);
    // A suffix request (from is -1) names no first byte to compare, so the check is that the
    // answer runs to the document's end.
    if (missing.from == -1) {
        if (!range.EndsDocument()) return false;
    } else if (range.first != missing.from) {
        return false;
    }
    const DocumentValidators now = ValidatorsOf(response.headers);
    // A validator that was held but is missing from this answer also fails, since an empty
    // optional differs from a filled one.
    if (held.etag && now.etag != held.etag) return false;
    if (held.lastModified && now.lastModified != held.lastModified) return false;
    return true;
}

// Decides what an accepted attempt achieved, and moves `range` to the bytes still missing.
Outcome Classify(const HttpHeaders& headers, HttpStatus status, int64_t received,
                 ByteRange& range) {
    if (const auto value = HeaderValue(headers, L"Content-Range")) {
        const ContentRange got = ParseContentRange(*value);
        if (range.from == -1) {
            if (!got.EndsDocument()) return Outcome::Mismatched;
            if (received == range.to) return Outcome::Complete;
            // In the suffix form `to` is a count of bytes from the end: with the last 500 asked
            // for and 200 received, the last 300 are still missing.
            range.to -= received;
            return Outcome::Resumable;
        }
        // No document has a byte at INT64_MAX: its size would not fit.
        if (got.first != range.from || got.last < got.first || got.last == INT64_MAX) {
            return Outcome::Mismatched;
        }
        // An answer may be whole in itself and still be less than was asked: for 0 to 199, an
        // answer of 0-99 with 100 bytes received is not complete, and the range moves on to 100.
        // An open range (to is -1) is complete when the answer reaches the document's end or gives
        // no total.
        if (got.Holds(received) &&
            ((range.to == -1 && (got.total == -1 || got.EndsDocument())) || range.to == got.last)) {
            return Outcome::Complete;
        }
        // The bytes held cannot lie beyond what the answer said it holds.
        if (received - 1 > got.last - got.first) return Outcome::Mismatched;
        // With 100-199 announced and 40 bytes received, the next request starts at 140. The checks
        // above keep this sum at or below got.last + 1, and since got.last is below INT64_MAX it
        // cannot overflow.
        range.from = got.first + received;
        return Outcome::Resumable;
    }
    // Without a "Content-Range" nothing tells where the bytes of a partial answer belong.
    if (status == HttpStatus::PartialContent) return Outcome::Mismatched;
    if (HTTPClient::IsHttpStatusSuccess(status)) {
        // A success without a "Content-Range" is taken as the document from byte 0, so it cannot
        // serve a range that starts later.
        if (range.from != 0) return Outcome::Mismatched;
        if (const auto length = HeaderValue(headers, L"Content-Length")) {
            // With a length of 1000 and 600 bytes received, the transfer was cut and the range now
            // starts at 600. Without a "Content-Length" there is nothing to compare, and the
            // answer counts as complete.
            if (static_cast<int64_t>(StringView(*length).to_uint64()) != received) {
                range.from += received;
                return Outcome::Resumable;
            }
        }
        return Outcome::Complete;
    }
    // The server refuses the range itself: it would refuse it again.
    if (status == HttpStatus::RangeNotSatisfiable && !(range == ByteRange{})) {
        return Outcome::Mismatched;
    }
    if (received <= 0) return Outcome::Resumable;
    // A whole document cut by the transport: the bytes held are its start, so the rest is
    // asked for. (An error answer's bytes never come here.)
    if (range == ByteRange{} && IsTransportOutcome(status)) {
        range.from = received;
        return Outcome::Resumable;
    }
    return Outcome::Mismatched;
}

void ApplyRange(HTTPClient& client, ByteRange range) {
    HttpHeaders headers = client.Headers();
    SetRangeHeader(headers, range);
    client.SetHeaders(std::move(headers));
}

std::vector<std::wstring> ValuesOf(const HttpHeaders& headers, const wchar_t* name) {
    std::vector<std::wstring> values;
    headers.ForEachValueOf(name,
                           [&](const StringView& value) { values.push_back(value.to_string()); });
    return values;
}

// An empty list just removes the header, which is how the scope's end restores a header the client
// did not have.
void ReplaceAll(HttpHeaders& headers, const wchar_t* name,
                const std::vector<std::wstring>& values) {
    headers.RemoveAll(name);
    for (const std::wstring& value : values) headers.Add(name, value);
}

std::wstring RangeText(ByteRange range) {
    return L" from " + std::to_wstring(range.from) + L" to " + std::to_wstring(range.to);
}

}  // namespace

DocumentValidators ValidatorsOf(const HttpHeaders& headers) {
    return {HeaderValue(headers, L"ETag"), HeaderValue(headers, L"Last-Modified")};
}

DownloadHeadersScope::DownloadHeadersScope(HTTPClient& client) : client_(client) {
    HttpHeaders headers = client_.Headers();
    encodings_ = ValuesOf(headers, L"Accept-Encoding");
    // The constructor leaves "Range" in place but saves it, because ApplyRange overwrites it
    // during the download.
    ranges_ = ValuesOf(headers, L"Range");
    // Every line: a second one naming gzip would have the body encoded while nothing decodes.
    ReplaceAll(headers, L"Accept-Encoding", {L"identity"});
    client_.SetHeaders(std::move(headers));
}

DownloadHeadersScope::~DownloadHeadersScope() {
    try {
        HttpHeaders headers = client_.Headers();
        ReplaceAll(headers, L"Accept-Encoding", encodings_);
        ReplaceAll(headers, L"Range", ranges_);
        client_.SetHeaders(std::move(headers));
    } catch (...) {
        // Only a failed allocation ends up here; a destructor must not throw.
    }
}

// Tests the enum's own numbers: 17 passes, 18 to 25 do not, and 26 to 599 pass except 511.
bool IsStatusRetriable(HttpStatus status) {
    const auto value = static_cast<int32_t>(status);
    return value == 17 || (value >= 26 && value <= 599 && value != 511);
}

HttpStatus DownloadRange(HTTPClient& client, const std::wstring& url,
                         const HTTPClient::DataCallback& sink, const HTTPClient::Progress& progress,
                         int64_t from, int64_t to, int64_t offset, int retries, int delayMs,
                         const StopRule& stopRule, const RangeDownloadOptions& options) {
    Debug(L"[http downloader] Downloading " + HideUrlSecrets(url) + RangeText({from, to}) +
          L", offset: " + std::to_wstring(offset) + L", retries: " + std::to_wstring(retries));
    const ByteRange requested{from, to};
    ByteRange range = requested;
    // The offset shortens a suffix from its front: the last 500 bytes with 200 held become the
    // last 300. In the other form the start moves, so from 100 with offset 50 asks from 150.
    if (range.from == -1) {
        range.to -= offset;
    } else {
        range.from += offset;
    }

    // Must come before ApplyRange, or the scope would save the download's range as the client's
    // own and put that back at the end.
    const DownloadHeadersScope scope(client);
    ApplyRange(client, range);
    // Bytes of the document the destination holds, and which version they came from.
    int64_t held = offset;
    DocumentValidators validators = options.validators;
    int64_t received = 0;
    const HTTPClient::DataCallback counting = [&](const char* data, unsigned long size) {
        received += static_cast<int64_t>(size);
        if (sink) sink(data, size);
    };
    const Clock::time_point started = Clock::now();
    // The coming pause counts as time used: at 29:59 of a 30-minute limit, a 2-second delay
    // already rules out another attempt.
    const auto timeLeftFor = [&](int pauseMs) {
        return Clock::now() - started + std::chrono::milliseconds(pauseMs) < options.retryTimeLimit;
    };

    HttpStatus status = HttpStatus::Ok;
    // Attempts count from 0, so `retries` of 2 allows attempts 0, 1 and 2, three requests in all.
    for (int attempt = 0;;) {
        received = 0;
        if (attempt > 0 && delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        // Tells an answer that does not continue the held bytes from an error status; accept
        // returns false for both, but the first leads to a rewind or to 416 and the second goes on
        // to Classify.
        bool refused = false;
        const HTTPClient::ResponseCheck accept = [&](const async_http::Response& response) {
            // An error answer's page is no part of the document: it never reaches the
            // destination (it is dropped unread), and the attempt goes by its status alone.
            if (!HTTPClient::IsHttpStatusSuccess(response.status)) return false;
            if (held == 0) return true;  // nothing to splice onto
            refused = !ContinuesDocument(response, range, validators);
            return !refused;
        };
        status = client.Get(url, accept, counting, progress);
        Debug(L"[http downloader] client.Get returned status " + StatusLine(status));
        // The caller's progress callback asked to stop: nothing is asked again.
        if (status == HttpStatus::Aborted) {
            Debug(L"[http downloader] Cancelled after " + std::to_wstring(attempt + 1) +
                  L" attempt(s)");
            break;
        }
        // The first answer that delivers bytes fixes the version that later answers are compared
        // with. Validators already known, from the caller or an earlier attempt, are not replaced
        // here.
        if (received > 0 && !validators.Known())
            validators = ValidatorsOf(client.ResponseHeaders());
        held += received;

        if (refused) {
            // The rewind stands last because it discards what the destination holds: it must not
            // run when the retry count or the time limit rules out another attempt.
            if (attempt < retries && timeLeftFor(delayMs) && options.rewind && options.rewind()) {
                // The destination was rewound: the next answer must be the document from its
                // start.
                range = requested;
                // Zero makes accept take any successful answer, and clearing the validators lets
                // the new version's own be recorded. `range` goes back to `requested` without the
                // offset, so bytes held before this call are fetched again too.
                held = 0;
                validators = {};
                ApplyRange(client, range);
                ++attempt;
                Debug(L"[http downloader] The document changed; downloading " +
                      HideUrlSecrets(url) + L" again" + RangeText(range) + L", attempt " +
                      std::to_wstring(attempt));
                continue;
            }
            // The refused answer may have carried a success status, which would tell the caller
            // that the download had finished.
            status = HttpStatus::RangeNotSatisfiable;
            Debug(L"[http downloader] Aborted after " + std::to_wstring(attempt + 1) +
                  L" attempt(s): the answer does not continue the bytes received");
            break;
        }

        // Classify changes `range` in place, so it has to run before ApplyRange writes the next
        // request's header.
        const Outcome outcome = Classify(client.ResponseHeaders(), status, received, range);
        if (outcome == Outcome::Complete) {
            Debug(L"[http downloader] Completed with " + std::to_wstring(attempt + 1) +
                  L" attempt(s)");
            break;
        }
        ApplyRange(client, range);
        if (attempt >= retries) {
            Debug(L"[http downloader] Stopping after " + std::to_wstring(attempt + 1) +
                  L" attempt(s), no more retries left");
            break;
        }
        if (outcome == Outcome::Mismatched) {
            status = HttpStatus::RangeNotSatisfiable;
            Debug(L"[http downloader] Aborted after " + std::to_wstring(attempt + 1) +
                  L" attempt(s), pretening range not satisfiable");
            break;
        }
        // A true result from the rule asks for another attempt, and false ends the loop with the
        // current status.
        if (!(stopRule ? stopRule(status) : IsStatusRetriable(status))) {
            Debug(L"[http downloader] Stopping after server reply with code " + StatusLine(status));
            break;
        }
        if (!timeLeftFor(delayMs)) {
            Debug(L"[http downloader] Stopping after " + std::to_wstring(attempt + 1) +
                  L" attempt(s), the time for retries is over");
            break;
        }
        ++attempt;
        Debug(L"[http downloader] Retrying " + HideUrlSecrets(url) + RangeText(range) +
              L", attempt " + std::to_wstring(attempt) + L" of " +
              std::to_wstring(static_cast<int64_t>(retries) + 1));
    }

    return status;
}

HttpStatus DownloadStream(HTTPClient& client, const std::wstring& url, std::ostream& out,
                          const HTTPClient::Progress& progress, int64_t from, int64_t to,
                          int64_t offset, int retries, int delayMs, const StopRule& stopRule,
                          const DocumentValidators& validators,
                          std::chrono::milliseconds retryTimeLimit) {
    RangeDownloadOptions options;
    options.validators = validators;
    options.retryTimeLimit = retryTimeLimit;
    // With a nonzero offset the current position is not where the document starts, and tellp gives
    // -1 when the stream cannot tell its position; in both cases no rewind is offered.
    const std::streampos start = offset == 0 ? out.tellp() : std::streampos(-1);
    int64_t written = 0;
    int64_t mostWritten = 0;
    if (start != std::streampos(-1)) {
        // Captures locals by reference, which holds because DownloadRange runs to its end within
        // this call.
        options.rewind = [&] {
            // The error state is cleared first because seekp does not move a stream that has
            // failed.
            out.clear();
            out.seekp(start);
            if (!out) return false;
            written = 0;
            return true;
        };
    }
    const HTTPClient::DataCallback sink = [&](const char* data, unsigned long size) {
        out.write(data, static_cast<std::streamsize>(size));
        written += static_cast<int64_t>(size);
        // Keeps the furthest extent written across rewinds. If 1000 bytes were written and the new
        // version ends at 700, `written` is 700 against 1000 here, and bytes 700 to 999 are left
        // from the old version.
        mostWritten = std::max(mostWritten, written);
    };
    const HttpStatus status = DownloadRange(client, url, sink, progress, from, to, offset, retries,
                                            delayMs, stopRule, options);
    // Takes precedence over whatever status DownloadRange returned, a success included.
    if (written < mostWritten) {
        Debug(
            L"[http downloader] The document downloaded again is shorter than what was "
            L"written before");
        return HttpStatus::RangeNotSatisfiable;
    }
    return status;
}

}  // namespace ovra::communication
