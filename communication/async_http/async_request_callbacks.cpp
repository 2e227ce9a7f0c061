// The curl callbacks of a request (status line and headers, request body, rewinding, response
// body) and the pausing and resuming of its transfer.
#include <cstring>

#include "base/text/encoding.h"
#include "communication/async_http/async_request.h"
#include "communication/async_http/decoding_body_writer.h"
#include "communication/async_http/response_delivery.h"
#include "communication/client/http_status_codes.h"

namespace ovra::communication {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::wstring DecodeUtf8(std::string_view bytes) {
    return DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(),
                                        ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD'));
}

void WidenAsciiInto(std::wstring& text, std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(byte < 128 ? static_cast<wchar_t>(byte) : L'\xFFFD');
    }
}

bool IsRedirectCode(long code) { return code == 301 || code == 302 || code == 303 || code == 307; }

}  // namespace

namespace {

// Exceptions must not cross libcurl's C frames: each callback keeps its exception on the
// handle, where the end of the transfer finds it, and answers libcurl with the callback's
// failure value.
template <class Result, class F>
Result Guarded(AsyncRequest& request, Result failure, F&& callback) {
    try {
        return callback();
    } catch (...) {
        if (request.handleLease) request.handleLease->callbackException = std::current_exception();
        return failure;
    }
}

}  // namespace

size_t AsyncRequest::OnHeader(char* line, size_t size, size_t count, void* request) {
    if (!request) return 0;
    auto& self = *static_cast<AsyncRequest*>(request);
    return Guarded(self, size_t{0}, [&] { return self.HandleHeader(line, size * count); });
}

size_t AsyncRequest::OnRead(char* buffer, size_t size, size_t count, void* request) {
    if (!request) return 0;
    auto& self = *static_cast<AsyncRequest*>(request);
    return Guarded(self, size_t{CURL_READFUNC_ABORT},
                   [&] { return self.HandleRead(buffer, size * count); });
}

int AsyncRequest::OnSeek(void* request, curl_off_t offset, int origin) {
    if (!request || (origin == SEEK_SET && offset != 0)) return CURL_SEEKFUNC_CANTSEEK;
    auto& self = *static_cast<AsyncRequest*>(request);
    return Guarded(self, int{CURL_SEEKFUNC_FAIL}, [&] { return self.HandleSeek(offset, origin); });
}

size_t AsyncRequest::OnWrite(char* data, size_t size, size_t count, void* request) {
    if (!request) return 0;
    auto& self = *static_cast<AsyncRequest*>(request);
    const size_t length = size * count;
    return Guarded(self, length + 1, [&] { return self.HandleWrite(data, length); });
}

size_t AsyncRequest::HandleHeader(const char* line, size_t length) {
    const std::string_view text(line, length);
    headerWatch.Saw(text);
    if (text.size() >= 5 && text.substr(0, 5) == "HTTP/") {
        StartResponse(text);
        return length;
    }
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return length;
    // The name and the value are decoded one after the other into the thread's scratch
    // text, which the next header overwrites: the worker decodes every header of every
    // transfer, and two new strings for each cost more than the decoding itself.
    // The default TLS model: the library may be loaded with dlopen, where the initial-exec
    // model's fixed room is taken by the base library.
    thread_local std::wstring scratch;
    scratch.clear();
    WidenAsciiInto(scratch, text.substr(0, colon));
    const size_t nameLength = scratch.size();
    const std::string_view value = Trim(text.substr(colon + 1));
    DecodeString<Encoding::UTF8>(StlContainerAllocator<std::wstring>(scratch), value.data(),
                                 value.size(), ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD'));
    responseHeaders.Add(StringView(scratch.data(), nameLength),
                        StringView(scratch.data() + nameLength, scratch.size() - nameLength));
    return length;
}

void AsyncRequest::StartResponse(std::string_view statusLine) {
    // libcurl answers a Digest challenge itself and passes over informational answers,
    // within one transfer: their headers, reason and codings are not the final answer's.
    // Their cookies stay with the request, as a redirect's do.
    if (!responseHeaders.Empty()) {
        request->cookies.AppendFrom(url, responseHeaders);
        responseHeaders.Clear();
    }
    reasonPhrase.reset();
    const size_t first = statusLine.find(' ');
    const size_t second = first == std::string_view::npos ? first : statusLine.find(' ', first + 1);
    if (second != std::string_view::npos) {
        reasonPhrase = DecodeUtf8(Trim(statusLine.substr(second + 1)));
    }
}

size_t AsyncRequest::HandleRead(char* buffer, size_t length) {
    if (!request->dataSource) return 0;
    const async_http::IDataSource::ReadResult result = request->dataSource->Read(buffer, length);
    switch (result.status) {
        case async_http::IDataSource::Ok:
            return result.bytes;
        case async_http::IDataSource::NotReady:
            SetPaused(kPausedSending);
            return CURL_READFUNC_PAUSE;
        default:
            return CURL_READFUNC_ABORT;
    }
}

int AsyncRequest::HandleSeek(curl_off_t offset, int origin) {
    if (!request->dataSource) return CURL_SEEKFUNC_CANTSEEK;
    return request->dataSource->Seek(offset, origin) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

size_t AsyncRequest::HandleWrite(const char* data, size_t length) {
    if (!status) {
        long code = 0;
        curl_easy_getinfo(easyHandle, CURLINFO_RESPONSE_CODE, &code);
        // A redirect response's body is never kept, whatever the policy decides later.
        if (IsRedirectCode(code)) return length;
        status = HttpCodeToStatus(static_cast<int>(code));
        StartBodyDecoding();
        PublishResponse(deliveryFlags);
    }
    const int written = bodyDecoding ? bodyDecoding->Write(*responseWriter, data, length,
                                                           [this] { return TransferStillWanted(); })
                                     : responseWriter->Write(data, length);
    switch (written) {
        case ITransferBodyWriter::kAccepted:
            return length;
        case ITransferBodyWriter::kBusy:
            SetPaused(kPausedReceiving);
            return CURL_WRITEFUNC_PAUSE;
        default:
            // libcurl fails the transfer when told of fewer or more bytes than it gave.
            return length + 1;
    }
}

void AsyncRequest::StartBodyDecoding() {
    const std::wstring content = decodeContent ? JoinedValues(L"Content-Encoding") : L"";
    const std::wstring transfer = JoinedValues(L"Transfer-Encoding");
    if (content.empty() && transfer.empty()) return;
    auto scope = log::ThreadContext::SetScoped(delivery->LogContext());
    bodyDecoding = DecodingBodyWriter::For(StringView(content), StringView(transfer));
}

bool AsyncRequest::DeclaresBody() const {
    if (method == HEAD) return false;
    long code = 0;
    curl_easy_getinfo(easyHandle, CURLINFO_RESPONSE_CODE, &code);
    // No body, or one never kept.
    if (code < 200 || code == 204 || code == 304 || IsRedirectCode(code)) return false;
    if (const boost::optional<uint64_t> length = responseHeaders.ContentLength()) {
        return *length != 0;
    }
    // HTTP/2 and later end a stream explicitly, and a "Content-Length: 0" is not required
    // there: one that ended without data had none. HTTP/1 ends a body without a length at
    // its last chunk or at the connection's close, which may cut it at any byte.
    long version = 0;
    curl_easy_getinfo(easyHandle, CURLINFO_HTTP_VERSION, &version);
    return version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1;
}

std::wstring AsyncRequest::JoinedValues(const wchar_t* name) const {
    std::wstring joined;
    responseHeaders.ForEachValueOf(StringView(name), [&](const StringView& value) {
        if (!joined.empty()) joined += L',';
        joined.append(value.data(), value.size());
    });
    return joined;
}

void AsyncRequest::SetPaused(uint32_t bits) {
    pauseMask.fetch_or(bits);
    if (handleLease) handleLease->paused = true;
}

void AsyncRequest::Unpause(int flags) {
    uint32_t cleared = 0;
    if (flags & 2) cleared |= kPausedReceiving;
    if (flags & 1) cleared |= kPausedSending;
    const uint32_t remaining = pauseMask.fetch_and(~cleared) & ~cleared;
    if (!easyHandle) return;
    if (handleLease) handleLease->paused = remaining != 0;
    curl_easy_pause(easyHandle, static_cast<int>(remaining));
}

}  // namespace ovra::communication
