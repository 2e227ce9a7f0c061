// Cookie texts and the cookie jar ("TEXT\0URL\0OTHER-URL"). The text as a Set-Cookie value
// and as a Cookie header reads or fails with the library's error; what was read is written
// without failing, and the written text reads back to the same cookies. Its lines as
// Set-Cookie headers of a response from URL go into a jar; a cookie the jar then gives for
// OTHER-URL belongs to that host: its domain covers both hosts when they differ.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/http/cookie.h"
#include "base/http/http_headers.h"
#include "base/text/exception.h"
#include "communication/client/cookie_storage.h"
#include "communication/client/parsed_url.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

bool SameCookie(const Cookie& a, const Cookie& b) {
    return a.value == b.value && a.domain == b.domain && a.path == b.path &&
           a.expires == b.expires && a.secure == b.secure && a.httpOnly == b.httpOnly &&
           a.sameSite == b.sameSite && a.maxAge == b.maxAge;
}

void CheckSetCookie(const std::wstring& text) {
    NamedCookie cookie;
    try {
        cookie = DeStringify<NamedCookie>::FromString(StringView(text));
    } catch (const Exception&) {
        return;
    }
    // Whatever reads, writes; the written text is stable from the first copy on (empty
    // parts are dropped and white space trimmed on the first reading).
    const std::wstring written = ToWString(cookie);
    NamedCookie copy;
    try {
        copy = DeStringify<NamedCookie>::FromString(StringView(written));
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written Set-Cookie text does not read");
    }
    // A max-age sets the expiry from the clock at each reading.
    if (cookie.second.maxAge) return;
    const std::wstring again = ToWString(copy);
    NamedCookie third = DeStringify<NamedCookie>::FromString(StringView(again));
    OVRA_FUZZ_CHECK(again == ToWString(third));
    OVRA_FUZZ_CHECK(copy.first == third.first && SameCookie(copy.second, third.second));
}

void CheckCookieHeader(const std::wstring& text) {
    CookieMap cookies;
    try {
        cookies = DeStringify<CookieMap>::FromString(StringView(text));
    } catch (const Exception&) {
        return;
    }
    const std::wstring written = ToWString(cookies);
    const CookieMap copy = DeStringify<CookieMap>::FromString(StringView(written));
    OVRA_FUZZ_CHECK(copy.size() == cookies.size());
    for (auto a = cookies.cbegin(), b = copy.cbegin(); a != cookies.end(); ++a, ++b) {
        OVRA_FUZZ_CHECK(a->first == b->first && a->second.value == b->second.value);
    }
}

std::wstring HostOf(const std::wstring& url) {
    auto parsed = communication::ParseUrl(url);
    if (!parsed) parsed = communication::ParseUrl(L"http://" + url);
    return parsed ? parsed->host : std::wstring();
}

bool Covers(const std::wstring& domain, const std::wstring& host) {
    if (domain == host) return true;
    return domain.size() > 1 && domain[0] == L'.' && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
}

void CheckJar(const std::wstring& text, const std::wstring& url, const std::wstring& other) {
    HttpHeaders headers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(L'\n', start);
        const std::wstring line = text.substr(start, end == std::wstring::npos ? end : end - start);
        // A header holding CR is refused before it reaches the jar.
        if (line.find(L'\r') == std::wstring::npos) {
            headers.Add(StringView(L"Set-Cookie"), StringView(line));
        }
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    communication::CookieStorage jar;
    try {
        jar.AppendFrom(url, headers);
    } catch (const DeStringifyError&) {
    }
    const std::wstring host = HostOf(url);
    const std::wstring otherHost = HostOf(other);
    for (const auto& [name, cookie] : jar.GetList(other)) {
        if (host == otherHost) continue;
        OVRA_FUZZ_CHECK(Covers(cookie.domain, host) && Covers(cookie.domain, otherHost));
    }
    jar.RemoveExpired();
    (void)jar.GetValueList(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Split(data, size, 3);
    const std::wstring text = fuzz::Wide(parts[0]);
    CheckSetCookie(text);
    CheckCookieHeader(text);
    CheckJar(text, fuzz::Wide(parts[1]), fuzz::Wide(parts[2]));
    return 0;
}
