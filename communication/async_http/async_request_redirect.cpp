// Redirects: after each successful transfer the request keeps the response's cookies and
// either ends with a status or prepares the next hop. Besides the request's redirect policy,
// a redirect from https to http is refused, and a hop that leaves the request's first host
// carries no credentials of that host (its "Authorization", "Proxy-Authorization" and
// "Cookie" headers and server credentials are dropped, cookies without a domain stay with it).
#include <cstring>

#include "base/text/encoding.h"
#include "base/text/format.h"
#include "base/text/private_data_masking.h"
#include "communication/async_http/async_request.h"
#include "communication/async_http/curl_error.h"
#include "communication/client/http_status_codes.h"
#include "communication/client/parsed_url.h"

namespace ovra::communication {
namespace {

struct Origin {
    std::wstring scheme;
    std::wstring host;
    unsigned long port = kNoPort;
};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

Origin OriginOf(const std::wstring& url) {
    Origin origin;
    std::wstring scheme, host;
    unsigned long port = kNoPort;
    if (!ParseUrl(url, scheme, host, port)) return origin;
    origin.scheme = Lower(scheme);
    origin.host = Lower(host);
    origin.port = port;
    if (origin.port == kNoPort) {
        if (origin.scheme == L"http") origin.port = 80;
        if (origin.scheme == L"https") origin.port = 443;
    }
    return origin;
}

bool SameHost(const Origin& a, const Origin& b) { return a.host == b.host && a.port == b.port; }

}  // namespace

std::optional<HttpStatus> AsyncRequest::FollowRedirect() {
    request->cookies.AppendFrom(url, responseHeaders);
    request->cookies.RemoveExpired();

    long code = 0;
    curl_easy_getinfo(easyHandle, CURLINFO_RESPONSE_CODE, &code);
    if (code != 301 && code != 302 && code != 303 && code != 307) {
        return HttpCodeToStatus(static_cast<int>(code));
    }
    if (--redirectsLeft == 0) {
        errorText = L"Redirect limit exceeded.";
        return HttpStatus::TooManyRedirects;
    }
    char* target = nullptr;
    CurlHandle::CheckResult(handleLease.get(),
                            curl_easy_getinfo(easyHandle, CURLINFO_REDIRECT_URL, &target));
    std::wstring redirectUrl;
    if (target) {
        try {
            redirectUrl =
                DecodeString<Encoding::UTF8>(target, std::strlen(target), ExceptionThrowPolicy());
        } catch (const Exception& e) {
            errorText = Format(L"Redirect url is invalid: %1%", e.ErrorMessage());
            return HttpStatus::TransportError;
        }
    }
    if (redirectUrl.empty()) {
        errorText = L"Redirect url is empty.";
        return HttpStatus::TransportError;
    }

    const Origin current = OriginOf(url);
    const Origin next = OriginOf(redirectUrl);
    // Whatever the policy says: the next hop would carry the request in clear text.
    if (current.scheme == L"https" && next.scheme != L"https") {
        errorText = Format(L"Cannot follow redirect url %1%", HideUrlSecrets(redirectUrl));
        return HttpStatus::RedirectRefused;
    }

    const async_http::Settings& settings =
        request->settings ? *request->settings : DefaultRequestSettings();
    if (const std::shared_ptr<IRedirectPolicy> policy = settings.redirectPolicy) {
        switch (policy->Check(StringView(url), StringView(redirectUrl))) {
            case RedirectDecision::Refuse:
                errorText = Format(L"Cannot follow redirect url %1%", HideUrlSecrets(redirectUrl));
                return HttpStatus::RedirectRefused;
            case RedirectDecision::Stop:
                return HttpCodeToStatus(static_cast<int>(code));
            default:
                break;
        }
    }

    const Origin first = OriginOf(visitedUrls.front());
    if (!SameHost(first, next)) {
        request->headers.RemoveAll(StringView(L"Authorization"));
        request->headers.RemoveAll(StringView(L"Proxy-Authorization"));
        request->headers.RemoveAll(StringView(L"Cookie"));
        request->cookies.PinUnscopedTo(first.host);
        if (request->settings && request->settings->serverOptions) {
            request->settings->serverOptions->username.reset();
            request->settings->serverOptions->password.reset();
        }
    }

    handleLease = CurlHandleLease();
    easyHandle = nullptr;
    if (code == 303) {
        // The next hop is a GET without a body: a leftover body header would make the
        // server wait for bytes that never come.
        method = GET;
        request->dataSource.reset();
        request->headers.RemoveAll(StringView(L"Transfer-Encoding"));
        request->headers.RemoveAll(StringView(L"Content-Length"));
    }
    url = redirectUrl;
    visitedUrls.push_back(url);
    return std::nullopt;
}

}  // namespace ovra::communication
