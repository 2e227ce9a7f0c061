/*
 * Blocking HTTP calls are carried here over an asynchronous client. Each public request method
 * builds a request from the object's stored settings, headers, service address and cookies, and
 * passes it to one of four private paths: write the body to a stream, feed it to a callback, hand
 * it back as a stream, or drop it. These send the request, wait on the future and end in
 * PostProcessResponse, which stores the response and feeds the cookie jar. The accessors read that
 * stored response, so what they return changes with the next completed request.
 */
#include "communication/client/http_client.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>
#include <utility>

#include "communication/async_http/body_data_writer.h"
#include "communication/client/user_agent.h"

namespace ovra::communication {
namespace {

// Lets the engine write a response body into a caller's std::ostream, which it does not own.
class ProxyOStreamDevice {
public:
    using char_type = char;
    using category = boost::iostreams::seekable_device_tag;

    // The target is held by plain pointer, so the caller's stream must outlive this device and any
    // wrapper stream that holds a copy of it.
    explicit ProxyOStreamDevice(std::ostream* target) : target_(target) {}

    // Minus one is the Boost.Iostreams sign for end of sequence. The seekable category demands a
    // read function, but nothing can be read back from an output stream.
    std::streamsize read(char*, std::streamsize) { return -1; }
    // A stream that went bad takes nothing: 0 leaves the wrapper's buffer as it was.
    std::streamsize write(const char* data, std::streamsize n) {
        target_->write(data, n);
        // The whole state is compared with goodbit, so an eofbit alone also counts as a refusal.
        // After a failed write 0 is returned even if the target took part of the n bytes.
        return target_->rdstate() == std::ios_base::goodbit ? n : 0;
    }
    // Only the put position of the target moves, because a seekable device has a single position
    // for reading and writing. If the target has failed, seekp does nothing and tellp answers -1,
    // which becomes the result.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way) {
        target_->seekp(offset, way);
        return target_->tellp();
    }

private:
    std::ostream* target_;
};

using ProxyOStream = boost::iostreams::stream<ProxyOStreamDevice>;

// The fallback text for a break that left no error text of its own; SettleBrokenBody uses it so
// that ErrorText() is not empty after a broken body.
const wchar_t kBodyBroken[] = L"The transfer of the response body broke off";

// The accessors return references, so before the first response they need an object that lives on
// after the call. This and the three functions below each give one shared constant for that.
const HttpHeaders& EmptyHeaders() {
    static const HttpHeaders headers;
    return headers;
}

const std::vector<std::wstring>& EmptyUrls() {
    static const std::vector<std::wstring> urls;
    return urls;
}

const std::optional<std::wstring>& EmptyPhrase() {
    static const std::optional<std::wstring> phrase;
    return phrase;
}

const InternetProxy& DefaultProxy() {
    static const InternetProxy proxy;
    return proxy;
}

// A response handed over with its body's first chunk, whose transfer then broke: its status
// must not pass the body off as whole. A cancel, a body that was cut or not whole as its
// codings tell, keep the transfer's own outcome; any other break of a success's body is a
// body that broke off, which a download resumes. An error answer keeps the server's status.
void SettleBrokenBody(async_http::Response& response,
                      const std::optional<TransferOutcome>& outcome) {
    // Only a success status is rewritten. For example, a 404 whose body breaks stays 404 and gains
    // just an error text, while an Ok whose transfer timed out becomes PartialFile, and an Ok that
    // was cancelled becomes Aborted.
    if (HTTPClient::IsHttpStatusSuccess(response.status)) {
        // The outcome may be absent; the test for it comes first because the comparisons
        // dereference it. Without an outcome a success becomes PartialFile.
        const bool own = outcome && (outcome->status == HttpStatus::Aborted ||
                                     outcome->status == HttpStatus::TransportError ||
                                     outcome->status == HttpStatus::PartialFile);
        response.status = own ? outcome->status : HttpStatus::PartialFile;
    }
    // A text already recorded in the response wins over the outcome's text, and that one over the
    // general fallback.
    if (!response.errorText.empty()) return;
    response.errorText = outcome && !outcome->errorText.empty() ? outcome->errorText : kBodyBroken;
}

// Created at library start-up so that the first uses from several threads find them made.
[[maybe_unused]] const bool defaultsMade = (EmptyHeaders(), EmptyUrls(), DefaultProxy(), true);

}  // namespace

// The user agent is passed on to client_ and not kept in a field here, so Clone has no copy to
// take over and names the default one.
HTTPClient::HTTPClient(std::wstring userAgent) : client_(std::move(userAgent)) {}

HTTPClient::~HTTPClient() = default;

std::unique_ptr<HTTPClient> HTTPClient::Clone() const {
    // Only the four fields below are carried over. lastResponse_ stays unset in the clone, so its
    // accessors give the empty defaults until its own first request ends.
    auto clone = std::make_unique<HTTPClient>(GetDefaultUserAgent());
    clone->settings_ = settings_;
    clone->serviceAddress_ = serviceAddress_;
    clone->headers_ = headers_;
    clone->cookies_ = cookies_;
    return clone;
}

const InternetProxy& HTTPClient::Proxy() const {
    return settings_.proxy ? *settings_.proxy : DefaultProxy();
}

void HTTPClient::SetResponseCallbackDataChunkSizes(const std::optional<std::size_t>& minChunkSize,
                                                   const std::optional<std::size_t>& maxChunkSize) {
    // An empty argument and a zero differ: passing nothing and 4096 changes only the maximum,
    // while passing 0 and 4096 also stores 0 as the minimum.
    if (minChunkSize) settings_.responseMinChunkSize = *minChunkSize;
    if (maxChunkSize) settings_.responseMaxChunkSize = *maxChunkSize;
}

HTTPClient::RequestPtr HTTPClient::SetupRequest(std::wstring url) {
    // The other overloads all come through here, so anything that must go with every request
    // belongs in this one. Header or setting changes made on the client afterwards do not reach a
    // request already built.
    auto request = std::make_unique<async_http::Request>(std::move(url));
    request->SetHeaders(headers_);
    request->SetSettings(settings_);
    request->SetServiceAddress(serviceAddress_);
    // The purge must come before the jar is copied, otherwise the request would carry expired
    // cookies. It changes the client itself, so building a request is not a read-only step.
    cookies_.RemoveExpired();
    request->cookies = cookies_;
    return request;
}

HTTPClient::RequestPtr HTTPClient::SetupRequest(std::wstring url, std::istream& body) {
    RequestPtr request = SetupRequest(std::move(url));
    // The request reads from the caller's stream. The request methods below wait for the response
    // before they return; a caller who builds and sends a request directly has to keep the stream
    // alive until then.
    request->SetExternalStream(body);
    return request;
}

HTTPClient::RequestPtr HTTPClient::SetupRequest(std::wstring url, Progress progress) {
    RequestPtr request = SetupRequest(std::move(url));
    request->SetProgressCallback(std::move(progress));
    return request;
}

HTTPClient::RequestPtr HTTPClient::SetupRequest(std::wstring url, std::istream& body,
                                                Progress progress) {
    RequestPtr request = SetupRequest(std::move(url), std::move(progress));
    request->SetExternalStream(body);
    return request;
}

// Every request path ends here. The response has to be stored before the cookies are taken,
// because ExtractResponseCookies reads lastResponse_ and not an argument.
HTTPClient::ResponsePair HTTPClient::PostProcessResponse(async_http::Response response) {
    if (lastResponse_) {
        *lastResponse_ = std::move(response);
    } else {
        lastResponse_.emplace(std::move(response));
    }
    ExtractResponseCookies();
    // The body stream is moved out to the caller, so the stored response keeps its status,
    // headers, addresses and error text but no body.
    return {lastResponse_->status, std::move(lastResponse_->data)};
}

HTTPClient::ResponsePair HTTPClient::WaitAndPostProcessResponse(
    Future<async_http::Response> future) {
    return PostProcessResponse(future.Get());
}

// Only the final answer's cookies: those that redirecting answers set stay with the request.
void HTTPClient::ExtractResponseCookies() {
    // Without a visited address there is no host or path to file the cookies under, so the jar
    // stays as it is.
    if (!lastResponse_ || lastResponse_->visitedUrls.empty()) return;
    // The last visited address is the one that gave the stored headers. If /a redirected to /b,
    // the cookies are filed under /b.
    cookies_.AppendFrom(lastResponse_->visitedUrls.back(), lastResponse_->headers);
    // A server deletes a cookie by sending it again with an expiry in the past; purging here makes
    // such a cookie vanish from the jar at once.
    cookies_.RemoveExpired();
}

const HttpHeaders& HTTPClient::ResponseHeaders() const {
    // The reference points into the stored response, so the next completed request or
    // TakeResponseHeaders changes what it shows. Copy the headers to keep them longer.
    return lastResponse_ ? lastResponse_->headers : EmptyHeaders();
}

HttpHeaders HTTPClient::TakeResponseHeaders() {
    if (!lastResponse_) return EmptyHeaders();
    HttpHeaders taken = std::move(lastResponse_->headers);
    // A moved-from object has no guaranteed content, so a fresh one is put in its place; a second
    // call then returns empty headers. The rest of the stored response is untouched.
    lastResponse_->headers = HttpHeaders();
    return taken;
}

const std::optional<std::wstring>& HTTPClient::ReasonPhrase() const {
    return lastResponse_ ? lastResponse_->reasonPhrase : EmptyPhrase();
}

boost::optional<std::wstring> HTTPClient::ErrorText() const {
    if (!lastResponse_ || lastResponse_->errorText.empty()) return boost::none;
    return lastResponse_->errorText;
}

const std::vector<std::wstring>& HTTPClient::VisitedUrls() const {
    return lastResponse_ ? lastResponse_->visitedUrls : EmptyUrls();
}

bool HTTPClient::GetCookie(const std::wstring& url, const std::wstring& name,
                           std::wstring& value) const {
    // When the cookie is not found, the caller's value is left as it was. The other overload keeps
    // to the same rule.
    std::optional<std::wstring> found = cookies_.GetValue(url, name);
    if (!found) return false;
    value = std::move(*found);
    return true;
}

bool HTTPClient::GetCookie(const std::wstring& url, const std::wstring& name,
                           Cookie& cookie) const {
    const Cookie* found = cookies_.TryGet(url, name);
    if (!found) return false;
    cookie = *found;
    return true;
}

bool HTTPClient::GetCookieList(const std::wstring& url,
                               std::vector<std::pair<std::wstring, std::wstring>>& list) const {
    // The caller's list is replaced, not extended, and the result is true even when no cookie
    // matches. Test the list for emptiness, not the result.
    list = cookies_.GetValueList(url);
    return true;
}

bool HTTPClient::GetCookieList(const std::wstring& url,
                               std::vector<std::pair<std::wstring, Cookie>>& list) const {
    list = cookies_.GetList(url);
    return true;
}

bool HTTPClient::RemoveCookie(const std::wstring& url, const std::wstring& name) {
    return cookies_.Clear(url, name);
}

bool HTTPClient::ClearCookies(const std::wstring& url) { return cookies_.Clear(url, L""); }

void HTTPClient::ClearCookies() { cookies_.Clear(); }

void HTTPClient::ClearSessionCookies(const std::wstring& url) { cookies_.ClearSessionCookies(url); }

void HTTPClient::ClearSessionCookies() { cookies_.ClearSessionCookies(); }

bool HTTPClient::IsHttpStatusSuccess(HttpStatus status) {
    const auto value = static_cast<int32_t>(status);
    // The enum value 0 stands for success beside the range 201 to 299: 204 passes, 304 and 404 do
    // not. Negative values fail as well.
    return value == 0 || (value >= 201 && value <= 299);
}

Future<async_http::Response> HTTPClient::Send(HttpMethod method, RequestPtr request,
                                              async_http::RequestOptions options) {
    // There is no default branch, so a compiler that checks switches over enums can warn when a
    // new method is added but not handled here. The throw below catches a value outside the enum.
    switch (method) {
        case COPY:
            return client_.Copy(std::move(request), options);
        case GET:
            return client_.Get(std::move(request), options);
        case POST:
            return client_.Post(std::move(request), options);
        case OPTIONS:
            return client_.Options(std::move(request), options);
        case HEAD:
            return client_.Head(std::move(request), options);
        case PUT:
            return client_.Put(std::move(request), options);
        case PATCH:
            return client_.Patch(std::move(request), options);
        case DELETE:
            return client_.Delete(std::move(request), options);
    }
    throw Exception(-1, L"Unknown HTTP method");
}

Future<async_http::Response> HTTPClient::Send(HttpMethod method, RequestPtr request,
                                              async_http::Client::SinkPtr sink) {
    // COPY, HEAD and OPTIONS fall to the default and throw, since their public forms discard the
    // body and go through the other overload.
    switch (method) {
        case GET:
            return client_.Get(std::move(request), std::move(sink), 0);
        case POST:
            return client_.Post(std::move(request), std::move(sink), 0);
        case PUT:
            return client_.Put(std::move(request), std::move(sink), 0);
        case PATCH:
            return client_.Patch(std::move(request), std::move(sink), 0);
        case DELETE:
            return client_.Delete(std::move(request), std::move(sink), 0);
        default:
            break;
    }
    throw Exception(-1, L"This HTTP method takes no sink");
}

// The wrapper is owned by the transfer while the caller's stream is only borrowed. The method
// waits for the response before returning, so the caller finds its stream filled.
HttpStatus HTTPClient::ToSink(HttpMethod method, RequestPtr request, std::ostream& sink) {
    async_http::Client::SinkPtr wrapper = std::make_unique<ProxyOStream>(ProxyOStreamDevice(&sink));
    ResponsePair result =
        WaitAndPostProcessResponse(Send(method, std::move(request), std::move(wrapper)));
    // Destroying the wrapper flushes its last bytes into the caller's stream.
    result.second.reset();
    return result.first;
}

HttpStatus HTTPClient::ToCallback(HttpMethod method, RequestPtr request, const DataCallback& onData,
                                  const ResponseCheck& accept) {
    // The future is ready once the response and the start of its body are there; the rest is
    // pulled chunk by chunk below, which is why onData runs on the calling thread.
    async_http::Response response = Send(method, std::move(request), async_http::BODY_DATA).Get();
    // The body is taken out first, so `accept` sees the status and headers but no body. If it
    // refuses, the body is destroyed unread on return and the server's status stands.
    std::unique_ptr<BodyData> body = std::move(response.body);
    if (body && (!accept || accept(response))) {
        bool broken = false;
        for (;;) {
            // The chunk goes to onData before its state is checked, so bytes that arrived ahead of
            // a break still reach the caller. If onData throws, the stored response and the
            // cookies remain those of the previous request.
            const BinaryStringView chunk = body->CurrentChunk();
            onData(chunk.data(), static_cast<unsigned long>(chunk.size()));
            broken = body->Producer()->CurrentChunk().GetStatus() != BodyDataChunk::Ok;
            if (broken || body->IsCurrentChunkTheLast()) break;
            // A failed fetch ends the loop without another call of onData, so no chunk is
            // delivered twice.
            broken = body->FetchNextChunk() != BodyDataChunk::Ok;
            if (broken) break;
        }
        // This must precede PostProcessResponse, which moves the response into lastResponse_ and
        // returns the status found in it.
        if (broken) SettleBrokenBody(response, TransferOutcomeOf(*body));
    }
    const HttpStatus status = PostProcessResponse(std::move(response)).first;
    return status;
}

HTTPClient::ResponsePair HTTPClient::ToStream(HttpMethod method, RequestPtr request) {
    // The status is taken when the response is handed over, while the body may still be arriving;
    // it cannot tell of a break that happens later, as the caller reads.
    return WaitAndPostProcessResponse(Send(method, std::move(request), async_http::SHARED_STREAM));
}

HttpStatus HTTPClient::Discarding(HttpMethod method, RequestPtr request) {
    // With no options set no body is asked for; whatever stream the pair holds is dropped and only
    // the status is returned.
    return WaitAndPostProcessResponse(Send(method, std::move(request), 0)).first;
}

HttpStatus HTTPClient::Copy(const std::wstring& url) { return Discarding(COPY, SetupRequest(url)); }
HttpStatus HTTPClient::Copy(const std::wstring& url, Progress progress) {
    return Discarding(COPY, SetupRequest(url, std::move(progress)));
}

HttpStatus HTTPClient::Get(const std::wstring& url, const ResponseCheck& accept,
                           const DataCallback& onData, Progress progress) {
    // No chunk is delivered until `accept` has agreed; the forms made by the macros pass no check
    // and take every response.
    return ToCallback(GET, SetupRequest(url, std::move(progress)), onData, accept);
}

HttpStatus HTTPClient::Head(const std::wstring& url) { return Discarding(HEAD, SetupRequest(url)); }
HttpStatus HTTPClient::Head(const std::wstring& url, Progress progress) {
    return Discarding(HEAD, SetupRequest(url, std::move(progress)));
}

HttpStatus HTTPClient::Options(const std::wstring& url) {
    return Discarding(OPTIONS, SetupRequest(url));
}
HttpStatus HTTPClient::Options(const std::wstring& url, Progress progress) {
    return Discarding(OPTIONS, SetupRequest(url, std::move(progress)));
}

// Methods without a request body.
#define OVRA_BODYLESS_METHODS(Name, METHOD)                                                       \
    HttpStatus HTTPClient::Name(const std::wstring& url, std::ostream& sink) {                    \
        return ToSink(METHOD, SetupRequest(url), sink);                                           \
    }                                                                                             \
    HttpStatus HTTPClient::Name(const std::wstring& url, std::ostream& sink, Progress progress) { \
        return ToSink(METHOD, SetupRequest(url, std::move(progress)), sink);                      \
    }                                                                                             \
    HttpStatus HTTPClient::Name(const std::wstring& url, const DataCallback& onData,              \
                                Progress progress) {                                              \
        return ToCallback(METHOD, SetupRequest(url, std::move(progress)), onData);                \
    }                                                                                             \
    HTTPClient::ResponsePair HTTPClient::Name(const std::wstring& url) {                          \
        return ToStream(METHOD, SetupRequest(url));                                               \
    }

// Methods that send the caller's body stream.
#define OVRA_BODY_METHODS(Name, METHOD)                                                            \
    HttpStatus HTTPClient::Name(const std::wstring& url, std::istream& body, std::ostream& sink) { \
        return ToSink(METHOD, SetupRequest(url, body), sink);                                      \
    }                                                                                              \
    HttpStatus HTTPClient::Name(const std::wstring& url, std::istream& body, std::ostream& sink,   \
                                Progress progress) {                                               \
        return ToSink(METHOD, SetupRequest(url, body, std::move(progress)), sink);                 \
    }                                                                                              \
    HttpStatus HTTPClient::Name(const std::wstring& url, std::istream& body,                       \
                                const DataCallback& onData, Progress progress) {                   \
        return ToCallback(METHOD, SetupRequest(url, body, std::move(progress)), onData);           \
    }                                                                                              \
    HTTPClient::ResponsePair HTTPClient::Name(const std::wstring& url, std::istream& body) {       \
        return ToStream(METHOD, SetupRequest(url, body));                                          \
    }

// Each line defines four overloads: sink, sink with progress, callback and returned stream. A new
// overload in a macro needs its declaration in the class for every method listed with that macro.
OVRA_BODYLESS_METHODS(Get, GET)
OVRA_BODYLESS_METHODS(Delete, DELETE)
OVRA_BODY_METHODS(Post, POST)
OVRA_BODY_METHODS(Put, PUT)
OVRA_BODY_METHODS(Patch, PATCH)

#undef OVRA_BODYLESS_METHODS
#undef OVRA_BODY_METHODS

}  // namespace ovra::communication
