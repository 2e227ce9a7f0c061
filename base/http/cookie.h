// ovra::Cookie, one HTTP cookie with its attributes, and its two text forms: the Set-Cookie
// text of a named cookie and the Cookie-header text of a map of cookies by name.
//
//   auto [name, cookie] = ovra::DeStringify<ovra::NamedCookie>::FromString(
//       L"sid=abc; Path=/api; Secure; HttpOnly");       // L"sid", path L"/api", both flags
//   auto cookies = ovra::DeStringify<ovra::CookieMap>::FromString(L"sid=abc; lang=ru");
//   std::wstring header = ovra::ToWString(cookies);     // L"lang=ru; sid=abc"
//
// The name of a cookie is not a member: it is the key of the map or the first element of the
// pair that holds it. Names are compared case-sensitively.
#pragma once

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/datetime/date_time.h"
#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace boost::posix_time {
class ptime;
}

namespace ovra {

class Cookie {
public:
    Cookie() = default;
    // responseCookie is true; the 32-bit max-age is widened.
    Cookie(std::wstring value, boost::optional<DateTime> expires, std::wstring domain,
           std::wstring path, bool secure, bool httponly, std::wstring samesite,
           boost::optional<int> maxAge);

    bool IsResponseCookie() const { return responseCookie; }
    // With a max-age, expires becomes 1400-01-01 00:00:00 (expired) for 0 or less, else now
    // plus maxAge seconds (taken as a 32-bit number); without one nothing changes.
    void SetExipresFromMaxAge();

    std::wstring value;
    // Empty: no Domain attribute.
    std::wstring domain;
    // Empty is written as "/".
    std::wstring path;
    boost::optional<DateTime> expires;
    bool secure = false;
    bool httpOnly = false;
    // Empty: no SameSite attribute.
    std::wstring sameSite;
    boost::optional<int64_t> maxAge;
    // The cookie came from (or is meant for) a response.
    bool responseCookie = true;
};

using CookieMap = std::map<std::wstring, Cookie>;
using NamedCookie = std::pair<std::wstring, Cookie>;

// "Www, DD-Mon-YYYY HH:MM:SS" from the time's own fields, without a zone conversion.
std::wstring MakeExpirationString(const boost::posix_time::ptime& time);

// "name=value", then "; expires=<expiry> GMT", "; domain=", always "; path=" (or "/"),
// "; secure", "; httponly", "; samesite=" and "; max-age=" for what the cookie has.
template <>
struct Stringify<NamedCookie> {
    static void ToString(const Allocator<wchar_t>& out, const NamedCookie& cookie);
};

// The first segment gives the name and the value; later segments are attributes with
// case-insensitive keys. Unknown or unreadable attributes are skipped; a max-age overrides
// an expires. An empty text gives an empty name and a default cookie.
template <>
struct DeStringify<NamedCookie> {
    static NamedCookie FromString(const StringView& text);
};

// "name=value" for each entry in name order, joined by "; "; attributes are not written. An
// empty map gives empty text.
template <>
struct Stringify<CookieMap> {
    static void ToString(const Allocator<wchar_t>& out, const CookieMap& cookies);
};

// The text cut at each ";" (a final ";" adds no empty segment), each segment at its first "="
// into a name and a value, both trimmed of white space; a later segment with the same name
// overwrites the value, and an empty segment makes an entry with the empty name. Errors
// underneath are thrown as DeStringifyError with their code and texts.
template <>
struct DeStringify<CookieMap> {
    static CookieMap FromString(const StringView& text);
};

}  // namespace ovra
