// The HTTP options of a request's easy handle: connection reuse, user agent, protocols,
// method and body, accepted encodings, callbacks, cookies and request headers.
#include <cctype>
#include <cstring>
#include <string>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "communication/async_http/async_request.h"
#include "communication/async_http/configure_curl_handle.h"
#include "communication/async_http/curl_error.h"

namespace ovra::communication {
namespace {

// Bodies up to this size whose bytes are all at hand are sent from memory.
constexpr std::size_t kInMemoryPostLimit = 5242880;

// Byte text for libcurl: every character above 127 becomes "?".
void AppendAscii(std::string& out, StringView text) {
    for (wchar_t c : text) out.push_back(static_cast<unsigned long>(c) > 127 ? '?' : char(c));
}

std::string Ascii(StringView text) {
    std::string out;
    out.reserve(text.size());
    AppendAscii(out, text);
    return out;
}

size_t ReadNothing(char*, size_t, size_t, void*) { return 0; }

// "identity", in any case, with blanks around it.
bool IsIdentityOnly(StringView value) {
    std::string text = Ascii(value);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == "identity";
}

}  // namespace

curl_slist* AttachHeaders(CURL* easy, const HttpHeaders& headers) {
    const bool hasExpect = headers.IsSet(StringView(L"EXPECT"));
    curl_slist* list = nullptr;
    std::string line;
    headers.ForEach([&](const StringView& name, const StringView& value) {
        line.clear();
        line.reserve(name.size() + value.size() + 4);
        AppendAscii(line, name);
        line += ": ";
        AppendAscii(line, value);
        list = curl_slist_append(list, line.c_str());
    });
    // Without it libcurl asks for "100-continue" before a body and waits for the answer.
    if (!hasExpect) list = curl_slist_append(list, "EXPECT:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return list;
}

std::optional<HttpStatus> AsyncRequest::ConfigureEasyHandle() {
    try {
        const async_http::Settings& settings =
            request->settings ? *request->settings : DefaultRequestSettings();
        errorText.reset();
        if (!domainResolution) {
            ovra::detail::ThrowInternalError(L"Domain resolver doesn't exist");
        }
        CurlHandleCacheKey key;
        auto configured =
            ConfigureCurlHandle(url, Encoding::UTF8, settings, *domainResolution, &key);
        if (auto* failure = std::get_if<std::wstring>(&configured)) {
            errorText = *failure;
            return HttpStatus::ConnectFailed;
        }
        handleLease = std::move(std::get<CurlHandleLease>(configured));
        easyHandle = handleLease->easy;
        CURL* easy = easyHandle;

        handleLease->AddProgressCallback(request->progressCallback,
                                         sessionContext ? sessionContext->Clone() : nullptr);
        handleLease->trace.SetPrivateHeaders(&settings.privateHeaders);
        if (settings.connectionSettings.Has(HttpConnectionSetting::FreshConnect)) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        }
        if (settings.connectionSettings.Has(HttpConnectionSetting::ForbidReuse)) {
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        curl_easy_setopt(easy, CURLOPT_USERAGENT, Ascii(StringView(userAgent)).c_str());

        bool https = key.scheme == L"https";
        // libcurl's features are fixed for the process; asking formats its version texts.
        static const bool tls =
            (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSL) != 0;
        if (tls) {
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        } else {
            WarningMsg(
                L"Протокол HTTPS не поддерживается, так как библиотека curl собрана без "
                L"поддержки SSL");
            https = false;
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        }

        async_http::IDataSource* source = request->dataSource.get();
        const std::optional<std::size_t> total = source ? source->TotalSize() : std::nullopt;
        const std::size_t size = total.value_or(0);
        const bool ready = total && size == source->AvailableSize();
        // A hop after a redirect sends the body again from its start.
        if (source && visitedUrls.size() > 1 && !source->Seek(0, SEEK_SET)) {
            throw Exception(-1, L"The request body cannot be sent again after a redirect");
        }
        bool streamed = true;
        switch (method) {
            case COPY:
            case OPTIONS:
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method == COPY ? "COPY" : "OPTIONS");
                curl_easy_setopt(easy, CURLOPT_INFILESIZE, 0L);
                curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadNothing);
                break;
            case GET:
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
                curl_easy_setopt(easy, CURLOPT_INFILESIZE, 0L);
                curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadNothing);
                break;
            case HEAD:
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
                curl_easy_setopt(easy, CURLOPT_INFILESIZE, 0L);
                curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadNothing);
                break;
            case POST:
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                if (!source) {
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
                } else if (!ready) {
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
                } else {
                    CheckContentLength(request->headers, size);
                    if (size > kInMemoryPostLimit) {
                        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
                    } else if (size == 0) {
                        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
                        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
                        streamed = false;
                    } else {
                        requestBody.assign(size, '\0');
                        const auto read = source->Read(requestBody.data(), requestBody.size());
                        // A short or failed read would send zero bytes as the body's end.
                        if (read.status != async_http::IDataSource::Ok ||
                            read.bytes != requestBody.size()) {
                            throw Exception(-1, L"The request body could not be read");
                        }
                        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE,
                                         static_cast<long>(requestBody.size()));
                        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody.data());
                        streamed = false;
                    }
                }
                break;
            case PATCH:
            case PUT:
                if (method == PATCH) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PATCH");
                curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
                if (!source) {
                    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t{0});
                } else if (ready) {
                    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
                }
                break;
            case DELETE:
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
        }

        const boost::optional<StringView> encoding =
            request->headers.TryGet(StringView(L"Accept-Encoding"));
        // The body reaches the request with its codings and they are undone there, where a
        // cut coded stream is told from a whole one and a label no one knows leaves the bytes
        // as they came; libcurl would take the first for whole and refuse the second. libcurl
        // still undoes "chunked". The caller's header goes out with the others; without one,
        // the codings decoded there are offered.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, encoding ? nullptr : "gzip, deflate, br");
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        // A caller that accepts only the identity encoding takes the body as the server sent
        // it, even when the server encodes it anyway: its byte count is the one the server's
        // lengths and ranges speak of. Unless it asked for the decoded body.
        decodeContent =
            (options & async_http::DECODED_BODY) || !encoding || !IsIdentityOnly(*encoding);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &AsyncRequest::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

        request->cookies.RemoveExpired();
        if (request->cookies.Size() != 0) {
            std::string cookies;
            request->cookies.Iterate(url, [&](const CookieStorage::Pair& pair) {
                if (pair.second.secure && !https) return;
                if (!cookies.empty()) cookies += "; ";
                AppendAscii(cookies, StringView(pair.first));
                cookies += '=';
                AppendAscii(cookies, StringView(pair.second.value));
            });
            if (!cookies.empty()) curl_easy_setopt(easy, CURLOPT_COOKIE, cookies.c_str());
        }

        if (streamed && source) {
            if (total) {
                CheckContentLength(request->headers, size);
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            } else {
                request->headers.AddOrReplace(StringView(L"Transfer-Encoding"),
                                              StringView(L"chunked"));
            }
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &AsyncRequest::OnRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &AsyncRequest::OnSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AsyncRequest::OnWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

        curl_slist* list = AttachHeaders(easy, request->headers);
        if (headerList) curl_slist_free_all(headerList);
        headerList = list;
        responseHeaders.Clear();
        reasonPhrase.reset();
        headerWatch.Restart();
        return std::nullopt;
    } catch (const IncorrectUrlException& e) {
        if (!e.ErrorMessage().empty()) errorText = e.ErrorMessage();
        return HttpStatus::BadUrl;
    } catch (const CurlError& e) {
        if (!e.ErrorMessage().empty()) errorText = e.ErrorMessage();
        return CurlCodeToStatus(static_cast<CURLcode>(e.ErrorCode()));
    } catch (const Exception& e) {
        if (!e.ErrorMessage().empty()) errorText = e.ErrorMessage();
        return HttpStatus::TransportError;
    } catch (const std::exception& e) {
        std::wstring text = DecodeExceptionMessage(BinaryStringView(e.what()));
        if (!text.empty()) errorText = std::move(text);
        return HttpStatus::TransportError;
    }
}

}  // namespace ovra::communication
