// A cookie jar: named cookies scoped to a domain and a path, in insertion order.
//
//   ovra::HttpHeaders headers;                                   // a response's headers
//   headers.Add(L"Set-Cookie", L"sid=abc; Path=/app");
//   ovra::communication::CookieStorage jar;
//   jar.AppendFrom(L"https://www.example.com/app/", headers);   // takes the Set-Cookie
//   for (auto& [name, value] : jar.GetValueList(L"https://www.example.com/app/x")) {
//       std::wcout << name << L"=" << value << L"\n";            // sid=abc
//   }
//
// A stored cookie is identified by its name (exact) with its domain and path (ignoring case).
// Look-ups return expired cookies until RemoveExpired runs. Cookies marked "Secure" only ever
// match https URLs. A server cannot place a cookie outside its own host or the domains it
// belongs to, nor on a bare top-level domain. The jar holds at most kMaxCookies cookies; the
// oldest leave first. No lock: one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/http/cookie.h"
#include "base/http/http_headers.h"
#include "base/text/function_view.h"

namespace ovra::communication {

class CookieStorage {
public:
    using Pair = std::pair<std::wstring, Cookie>;
    static constexpr std::size_t kMaxCookies = 3000;

    // A session cookie for the URL's host and directory; replaces one of equal scope.
    void Set(const std::wstring& url, const std::wstring& name, const std::wstring& value);
    // Derives the expiry from max-age, then stores or replaces by name, domain and path.
    void Set(const std::wstring& name, Cookie cookie);
    // Fills an empty domain with the URL's host and an empty path with its directory first.
    void Set(const std::wstring& url, const std::wstring& name, Cookie cookie);

    // The cookie of exactly the URL's scope, else the first that matches the URL; null when
    // none. Valid until the jar next changes.
    const Cookie* TryGet(const std::wstring& url, const std::wstring& name) const;
    std::optional<Cookie> Get(const std::wstring& url, const std::wstring& name) const;
    std::optional<std::wstring> GetValue(const std::wstring& url, const std::wstring& name) const;
    // Every cookie that matches the URL, in jar order.
    std::vector<std::pair<std::wstring, std::wstring>> GetValueList(const std::wstring& url) const;
    std::vector<Pair> GetList(const std::wstring& url) const;
    void Iterate(const std::wstring& url, FunctionView<void(const Pair&)> visitor) const;

    // Removes the cookies matching the URL and the name (empty: any); whether any went.
    bool Clear(const std::wstring& url, const std::wstring& name);
    bool Clear(const std::wstring& url);
    void Clear();
    // Removes cookies without expiry (matching the URL, or all).
    void ClearSessionCookies(const std::wstring& url);
    void ClearSessionCookies();

    // Stores the cookie of every "Set-Cookie" header of a response from the URL. An
    // unreadable header ends the intake with ovra::DeStringifyError; earlier ones stay. A
    // URL that names no host (unreadable, or a "file" URL) or one beginning with
    // '.' stores nothing.
    void AppendFrom(const std::wstring& url, const HttpHeaders& headers);
    // Copies every cookie of the other jar in its order, as Set (name, cookie) does.
    void AppendFrom(const CookieStorage& other);
    void AppendFrom(CookieStorage&& other);

    // Removes the cookies whose expiry is not later than now.
    void RemoveExpired();
    // Gives every cookie without a domain (which would match any host) the host as its
    // domain, so that it stays with that host.
    void PinUnscopedTo(const std::wstring& host);

    std::size_t Size() const { return cookies_.size(); }

private:
    void Upsert(const std::wstring& name, Cookie&& cookie);

    std::vector<Pair> cookies_;
};

}  // namespace ovra::communication
