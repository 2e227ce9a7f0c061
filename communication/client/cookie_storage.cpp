#include "communication/client/cookie_storage.h"

#include <algorithm>

#include "base/text/destringify.h"
#include "base/text/string_functions.h"
#include "communication/client/parsed_url.h"

namespace ovra::communication {
namespace {

// Host, directory and whether the URL is https.
struct UrlScope {
    std::wstring host;
    std::wstring directory;
    bool https = false;
};

UrlScope ScopeOf(const std::wstring& url) {
    UrlScope scope;
    if (url.empty()) return scope;
    auto parsed = ParseUrl(url);
    // A bare host and path reads as an http URL; a refused URL stays refused ("http://" put
    // before "http://h%/" would read as host "http" with an empty port).
    if (!parsed && url.find(L"://") == std::wstring::npos) parsed = ParseUrl(L"http://" + url);
    if (!parsed) return scope;
    scope.host = parsed->host;
    const auto lastSlash = parsed->path.rfind(L'/');
    scope.directory = ToLowerCopy(parsed->path.substr(0, lastSlash));
    scope.https = parsed->scheme == L"https";
    return scope;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A ".name" domain covers its sub-domains; any other domain covers its own host only.
bool DomainMatches(const std::wstring& domain, const std::wstring& host) {
    if (domain.empty() || domain == host) return true;
    return host.size() > domain.size() && domain[0] == L'.' && EndsWith(host, domain);
}

bool PathMatches(const std::wstring& cookiePath, const std::wstring& directory) {
    if (cookiePath.empty() || cookiePath == L"/") return true;
    const std::wstring dir = directory.empty() ? L"/" : directory;
    if (dir.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    return dir.size() == cookiePath.size() || dir[cookiePath.size()] == L'/';
}

bool Matches(const CookieStorage::Pair& pair, const std::wstring& name, const UrlScope& scope) {
    if (!name.empty() && pair.first != name) return false;
    // A Secure cookie never travels over a connection that is not encrypted.
    if (pair.second.secure && !scope.https) return false;
    return DomainMatches(pair.second.domain, scope.host) &&
           PathMatches(pair.second.path, scope.directory);
}

bool SameScope(const StringView& a, const StringView& b) { return a.iequals(b); }

// A domain attribute names a bare top-level domain when nothing but its leading dot
// separates labels (".com", "ru").
bool IsTopLevelDomain(const std::wstring& domain) {
    const auto start = domain.find_first_not_of(L'.');
    return start == std::wstring::npos || domain.find(L'.', start) == std::wstring::npos;
}

template <class Predicate>
bool EraseIf(std::vector<CookieStorage::Pair>& cookies, Predicate predicate) {
    const auto end = std::remove_if(cookies.begin(), cookies.end(), predicate);
    const bool removed = end != cookies.end();
    cookies.erase(end, cookies.end());
    return removed;
}

}  // namespace

void CookieStorage::Upsert(const std::wstring& name, Cookie&& cookie) {
    for (Pair& pair : cookies_) {
        if (pair.first == name && SameScope(pair.second.domain, cookie.domain) &&
            SameScope(pair.second.path, cookie.path)) {
            pair.second = std::move(cookie);
            return;
        }
    }
    // The bound keeps a hostile server from growing the jar without limit.
    if (cookies_.size() >= kMaxCookies) {
        cookies_.erase(cookies_.begin(), cookies_.begin() + (cookies_.size() - kMaxCookies + 1));
    }
    cookies_.emplace_back(name, std::move(cookie));
}

void CookieStorage::Set(const std::wstring& url, const std::wstring& name,
                        const std::wstring& value) {
    const UrlScope scope = ScopeOf(url);
    Cookie cookie;
    cookie.value = value;
    cookie.domain = scope.host;
    cookie.path = scope.directory;
    Upsert(name, std::move(cookie));
}

void CookieStorage::Set(const std::wstring& name, Cookie cookie) {
    cookie.SetExipresFromMaxAge();
    Upsert(name, std::move(cookie));
}

void CookieStorage::Set(const std::wstring& url, const std::wstring& name, Cookie cookie) {
    if (cookie.domain.empty() || cookie.path.empty()) {
        const UrlScope scope = ScopeOf(url);
        if (cookie.domain.empty()) cookie.domain = scope.host;
        if (cookie.path.empty()) cookie.path = scope.directory;
    }
    Set(name, std::move(cookie));
}

const Cookie* CookieStorage::TryGet(const std::wstring& url, const std::wstring& name) const {
    const UrlScope scope = ScopeOf(url);
    for (const Pair& pair : cookies_) {
        if (pair.first == name && SameScope(pair.second.domain, scope.host) &&
            SameScope(pair.second.path, scope.directory) && (!pair.second.secure || scope.https)) {
            return &pair.second;
        }
    }
    for (const Pair& pair : cookies_) {
        if (Matches(pair, name, scope)) return &pair.second;
    }
    return nullptr;
}

std::optional<Cookie> CookieStorage::Get(const std::wstring& url, const std::wstring& name) const {
    const Cookie* cookie = TryGet(url, name);
    if (!cookie) return std::nullopt;
    return *cookie;
}

std::optional<std::wstring> CookieStorage::GetValue(const std::wstring& url,
                                                    const std::wstring& name) const {
    const Cookie* cookie = TryGet(url, name);
    if (!cookie) return std::nullopt;
    return cookie->value;
}

std::vector<std::pair<std::wstring, std::wstring>> CookieStorage::GetValueList(
    const std::wstring& url) const {
    std::vector<std::pair<std::wstring, std::wstring>> result;
    result.reserve(cookies_.size());
    Iterate(url, [&](const Pair& pair) { result.emplace_back(pair.first, pair.second.value); });
    return result;
}

std::vector<CookieStorage::Pair> CookieStorage::GetList(const std::wstring& url) const {
    std::vector<Pair> result;
    result.reserve(cookies_.size());
    Iterate(url, [&](const Pair& pair) { result.push_back(pair); });
    return result;
}

void CookieStorage::Iterate(const std::wstring& url,
                            FunctionView<void(const Pair&)> visitor) const {
    const UrlScope scope = ScopeOf(url);
    for (const Pair& pair : cookies_) {
        if (Matches(pair, std::wstring(), scope)) visitor(pair);
    }
}

bool CookieStorage::Clear(const std::wstring& url, const std::wstring& name) {
    const UrlScope scope = ScopeOf(url);
    return EraseIf(cookies_, [&](const Pair& pair) { return Matches(pair, name, scope); });
}

bool CookieStorage::Clear(const std::wstring& url) { return Clear(url, std::wstring()); }

void CookieStorage::Clear() { cookies_.clear(); }

void CookieStorage::ClearSessionCookies(const std::wstring& url) {
    const UrlScope scope = ScopeOf(url);
    EraseIf(cookies_, [&](const Pair& pair) {
        return !pair.second.expires && Matches(pair, std::wstring(), scope);
    });
}

void CookieStorage::ClearSessionCookies() {
    EraseIf(cookies_, [](const Pair& pair) { return !pair.second.expires; });
}

void CookieStorage::AppendFrom(const std::wstring& url, const HttpHeaders& headers) {
    // Most answers set no cookie: the URL is not parsed for them.
    if (!headers.IsSet(StringView(L"SET-COOKIE"))) return;
    const std::wstring host = ScopeOf(url).host;
    // Without a host the cookies have no site to stay with; kept without a domain they
    // would go to every host. A host beginning with '.' would read as a parent domain.
    if (host.empty() || host[0] == L'.') return;
    headers.ForEachValueOf(L"SET-COOKIE", [&](const StringView& value) {
        NamedCookie named;
        try {
            named = DeStringify<NamedCookie>::FromString(value);
        } catch (const DeStringifyError&) {
            throw;
        } catch (const Exception& error) {
            throw DeStringifyError(error.ErrorCode(), error.ErrorMessage(),
                                   error.ErrorUserMessage());
        }
        Cookie& cookie = named.second;
        // Host names are case-insensitive and arrive here in lower case: a Domain attribute
        // in capitals names the same site.
        ToLower(cookie.domain);
        // Only the host itself or a parent domain of it, never a bare top-level domain.
        if (!DomainMatches(cookie.domain, host) || cookie.domain.empty() ||
            IsTopLevelDomain(cookie.domain)) {
            cookie.domain = host;
        }
        Set(named.first, std::move(cookie));
    });
}

void CookieStorage::AppendFrom(const CookieStorage& other) {
    for (const Pair& pair : other.cookies_) Set(pair.first, pair.second);
}

void CookieStorage::AppendFrom(CookieStorage&& other) {
    // The other jar stays as it was, as with the copying form.
    AppendFrom(static_cast<const CookieStorage&>(other));
}

void CookieStorage::RemoveExpired() {
    if (cookies_.empty()) return;
    const DateTime now = DateTime::Now();
    EraseIf(cookies_,
            [&](const Pair& pair) { return pair.second.expires && !(*pair.second.expires > now); });
}

void CookieStorage::PinUnscopedTo(const std::wstring& host) {
    for (Pair& pair : cookies_) {
        if (pair.second.domain.empty()) pair.second.domain = host;
    }
}

}  // namespace ovra::communication
