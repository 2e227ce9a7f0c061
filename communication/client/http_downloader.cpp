/*
 * Downloads a URL through an HTTPClient and retries according to a stop rule, a retry count, a
 * delay and a time limit. The forms that write to a stream or a callback hand the whole job to
 * DownloadStream or DownloadRange and return the final status. The form that returns a stream
 * sends the first request itself and attaches what the stream needs to resume later. All three
 * take the byte range from the headers set on the client, so those must be in place before the
 * call.
 */
#include "communication/client/http_downloader.h"

#include <limits>
#include <utility>

#include "base/log/log_record.h"
#include "base/text/private_data_masking.h"
#include "communication/async_http/shared_response_stream.h"
#include "communication/client/byte_range.h"
#include "communication/client/http_status_codes.h"
#include "communication/client/http_stream_device.h"
#include "communication/client/parsed_url.h"
#include "communication/client/user_agent.h"

namespace ovra::communication {
namespace {

// The rule returns true when a status may be retried. With a set holding only 404, it gives false
// for 404 and true for 503. An empty set makes every status retriable, unlike an absent one, which
// selects the default rule.
StopRule CreateStopStatusesCallback(boost::optional<std::set<HttpStatus>> stopStatuses) {
    if (!stopStatuses) return &HTTPDownloader::IsStatusRetriable;
    return [statuses = std::move(*stopStatuses)](HttpStatus status) {
        return statuses.count(status) == 0;
    };
}

void Debug(const std::wstring& line) {
    log::Submit(log::LogRecord::Create(logging::Debug, StringView(line)));
}

// The device behind a shared response stream; null for any other stream.
HttpStreamDevice* StreamDeviceOf(std::istream* stream) {
    auto* both = dynamic_cast<std::iostream*>(stream);
    if (!both) return nullptr;
    // The result is a plain pointer that owns nothing, so use it only while the stream is alive.
    const std::shared_ptr<ISharedDeviceState> state = SharedStateOf(*both);
    return state ? state->StreamDevice() : nullptr;
}

}  // namespace

HTTPDownloader::HTTPDownloader(int retries, int delayMs,
                               boost::optional<std::set<HttpStatus>> stopStatuses)
    : HTTPDownloader(nullptr, CreateStopStatusesCallback(std::move(stopStatuses)), retries,
                     delayMs) {}

HTTPDownloader::HTTPDownloader(std::unique_ptr<HTTPClient> client, int retries, int delayMs,
                               boost::optional<std::set<HttpStatus>> stopStatuses)
    : HTTPDownloader(std::move(client), CreateStopStatusesCallback(std::move(stopStatuses)),
                     retries, delayMs) {}

HTTPDownloader::HTTPDownloader(StopRule stopRule, int retries, int delayMs)
    : HTTPDownloader(nullptr, std::move(stopRule), retries, delayMs) {}

// The other constructors end here, so the limits are normalised in one place: a negative retry
// count becomes the largest int, a negative delay becomes zero, and a null client is replaced by
// one with the default user agent.
HTTPDownloader::HTTPDownloader(std::unique_ptr<HTTPClient> client, StopRule stopRule, int retries,
                               int delayMs)
    : client_(client ? std::move(client) : std::make_unique<HTTPClient>(GetDefaultUserAgent())),
      retries_(retries < 0 ? std::numeric_limits<int>::max() : retries),
      delayMs_(delayMs < 0 ? 0 : delayMs),
      stopRule_(std::move(stopRule)) {}

HTTPDownloader::~HTTPDownloader() = default;

bool HTTPDownloader::IsStatusRetriable(HttpStatus status) {
    // The namespace qualifier is needed: without it the name would find this member and call
    // itself forever.
    return communication::IsStatusRetriable(status);
}

HttpStatus HTTPDownloader::Download(StringView url, std::ostream& out,
                                    const HTTPClient::Progress& progress) {
    const ByteRange range = RangeOf(client_->Headers());
    return DownloadStream(*client_, url.to_string(), out, progress, range.from, range.to, 0,
                          retries_, delayMs_, stopRule_, {}, retryTimeLimit_);
}

HttpStatus HTTPDownloader::Download(StringView url, const HTTPClient::DataCallback& sink,
                                    const HTTPClient::Progress& progress) {
    const ByteRange range = RangeOf(client_->Headers());
    RangeDownloadOptions options;
    options.retryTimeLimit = retryTimeLimit_;
    return DownloadRange(*client_, url.to_string(), sink, progress, range.from, range.to, 0,
                         retries_, delayMs_, stopRule_, options);
}

HTTPClient::ResponsePair HTTPDownloader::Download(StringView url) {
    const ByteRange range = RangeOf(client_->Headers());
    const std::wstring address = url.to_string();
    // The address is masked before logging, because a URL can carry secrets.
    Debug(L"[http downloader] Downloading " + HideUrlSecrets(address) + L" asynchronous");
    HTTPClient::ResponsePair result;
    {
        // The stream's resumption counts the bytes as the server sends them.
        const DownloadHeadersScope scope(*client_);
        result = client_->Get(address);
    }
    Debug(L"[http downloader] client.Get returned status " +
          StatusToHTTPCode(result.first).second.to_string());
    // The stream resumes with its own client, so the downloader's client stays free for other
    // requests.
    std::unique_ptr<HTTPClient> clone = client_->Clone();
    if (HttpStreamDevice* device = StreamDeviceOf(result.second.get())) {
        auto context = std::make_unique<DownloadResumeContext>();
        context->client = std::move(clone);
        context->url = address;
        context->from = range.from;
        context->to = range.to;
        // The request above has used one attempt, so 3 leaves 2, while 0 stays 0 and does not turn
        // negative.
        context->retries = retries_ > 0 ? retries_ - 1 : retries_;
        context->delayMs = delayMs_;
        context->stopRule = stopRule_;
        // Taken from the first answer, so this must run before the client sends anything else.
        context->validators = ValidatorsOf(client_->ResponseHeaders());
        context->retryTimeLimit = retryTimeLimit_;
        device->SetResumeContext(std::move(context));
    }
    return result;
}

}  // namespace ovra::communication
