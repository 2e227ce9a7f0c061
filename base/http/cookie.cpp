/*
 * Converts cookies to and from header text in two forms: one named cookie with its attributes, and
 * a plain list of name=value pairs. Both readers cut the text with the same segment walker. For a
 * named cookie the first segment gives the name and value, later ones set attributes, and a
 * closing step derives the expiry from max-age. The expiry writer and reader depend on each other,
 * since the dashed date and the " GMT" ending written here are what the reader looks for.
 */
#include "base/http/cookie.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdio>
#include <exception>

#include "base/datetime/date_time_delta.h"
#include "base/datetime/date_time_parse.h"

namespace ovra {

namespace {

// Cuts the text at each ";" and each segment at its first "="; hands on the trimmed key and
// value of every segment in order. A final ";" adds no empty segment.
template <class F>
void ForEachSegment(const StringView& text, F&& take) {
    uint64_t position = 0;
    const uint64_t size = text.size();
    // The last segment sets end to size, so position becomes size + 1 and the loop stops. For
    // "a=1;" the ";" is at 3 and position becomes 4, the size, so no empty segment follows. An
    // empty segment in the middle, as in "a=1;;b=2", is still handed on.
    while (position < size) {
        uint64_t end = text.find(L";", position);
        if (end == StringView::npos) end = size;
        const StringView segment = text.substr(position, end - position);
        // Only the first "=" splits, so "a=b=c" gives the key "a" and the value "b=c". Without any
        // "=" the whole segment is the key and the value is empty.
        const uint64_t equals = segment.find(L"=");
        const StringView key = equals == StringView::npos ? segment : segment.left(equals);
        const StringView value =
            equals == StringView::npos ? StringView() : segment.substr(equals + 1);
        take(key.trimmed(), value.trimmed());
        position = end + 1;
    }
}

std::wstring LowerAsciiText(const StringView& text) {
    std::wstring lower = text.to_string();
    for (wchar_t& c : lower) {
        // Changes only A to Z, so the result doesn't depend on the locale; other letters stay as
        // they are.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    }
    return lower;
}

void AppendCookieText(detail::AllocatorAppendScope<wchar_t>& scope, const StringView& text) {
    scope.Append(text.data(), text.size());
}

// The "expires" attribute: a value with " GMT" read by the date forms cookies use.
void ReadExpires(const StringView& value, Cookie& cookie) {
    const uint64_t gmt = value.find(L" GMT");
    // Without " GMT" the expiry is left untouched. Otherwise the date is whatever stands before
    // its first occurrence, and the rest is ignored.
    if (value.size() < 4 || gmt == StringView::npos) return;
    const StringView date = value.left(gmt);
    // A dash selects the dashed forms, tried with a four-digit year first and then a two-digit
    // one. If both fail, the expiry is set to the invalid date-time, unlike the form with spaces,
    // where a failure changes nothing. The text "not-a-date-time" contains dashes, so it takes
    // this path and reads back as the invalid value it was written from.
    if (date.contains(L'-')) {
        for (const wchar_t* format : {L"%a, %d-%b-%Y %H:%M:%S", L"%a, %d-%b-%y %H:%M:%S"}) {
            if (auto parsed = TryParseDateTime(date, StringView(format), DateTimeDefaults(),
                                               nullptr, DateTimeParseErrorCallback())) {
                cookie.expires = *parsed;
                return;
            }
        }
        cookie.expires = DateTime::NotADateTime();
        return;
    }
    try {
        cookie.expires =
            DateTime::FromString(date, StringView(L"%a, %d %b %Y %H:%M:%S"), DateTimeDefaults());
    } catch (const std::exception&) {
        // An unreadable date leaves the attribute out, as browsers do.
    }
}

// Attribute names match in any letter case, and unknown ones are ignored. A repeated path or
// domain replaces the earlier one.
void ReadCookieAttribute(const StringView& key, const StringView& value, Cookie& cookie) {
    const std::wstring name = LowerAsciiText(key);
    if (name == L"path") {
        cookie.path = value.to_string();
    } else if (name == L"domain") {
        cookie.domain = value.to_string();
    } else if (name == L"secure") {
        cookie.secure = true;
    } else if (name == L"httponly") {
        cookie.httpOnly = true;
    } else if (name == L"max-age") {
        const auto [number, ok] = value.try_parse_as_int64();
        // A max-age that is not a number leaves the field as it was, so the cookie still parses.
        if (ok) cookie.maxAge = number;
    } else if (name == L"samesite") {
        if (value == L"lax" || value == L"strict") cookie.sameSite = value.to_string();
    } else if (name == L"expires") {
        ReadExpires(value, cookie);
    }
}

}  // namespace

// Stores the expiry as given: a max-age passed here does not change expires until
// SetExipresFromMaxAge is called. The parameter hides the member of the same name, hence
// this->maxAge in the body.
Cookie::Cookie(std::wstring value, boost::optional<DateTime> expires, std::wstring domain,
               std::wstring path, bool secure, bool httponly, std::wstring samesite,
               boost::optional<int> maxAge)
    : value(std::move(value)),
      domain(std::move(domain)),
      path(std::move(path)),
      expires(std::move(expires)),
      secure(secure),
      httpOnly(httponly),
      sameSite(std::move(samesite)),
      responseCookie(true) {
    if (maxAge) this->maxAge = *maxAge;
}

// A present max-age overrides the expiry. Zero or less gives the start of the year 1400, the
// earliest Boost's calendar can hold, so the cookie counts as long expired. A positive value
// counts seconds from the moment of the call. Without max-age the expiry stays as it is.
void Cookie::SetExipresFromMaxAge() {
    if (!maxAge) return;
    if (*maxAge <= 0) {
        expires = DateTime(1400, 1, 1, 0, 0, 0);
        return;
    }
    expires = DateTime::Now() + DateTimeDelta(steps::Seconds(static_cast<int32_t>(*maxAge)));
}

// The names come from fixed English tables, so the locale can't change them. Weekdays count from 0
// for Sunday, but months from 1, hence the - 1. The Unix epoch gives "Thu, 01-Jan-1970 00:00:00".
// Fractions of a second are dropped, and the caller adds " GMT". The time must not be a special
// value, because its fields are read directly.
std::wstring MakeExpirationString(const boost::posix_time::ptime& time) {
    static const wchar_t* const kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                             L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    const auto date = time.date();
    const auto clock = time.time_of_day();
    wchar_t text[64];
    std::swprintf(text, 64, L"%ls, %02d-%ls-%04d %02d:%02d:%02d",
                  kDays[date.day_of_week().as_number()], static_cast<int>(date.day()),
                  kMonths[date.month().as_number() - 1], static_cast<int>(date.year()),
                  static_cast<int>(clock.hours()), static_cast<int>(clock.minutes()),
                  static_cast<int>(clock.seconds()));
    return text;
}

namespace {

// The expiry as written; special times have no fields to write. An unreadable expiry (the
// invalid date-time) is written as a dashed text the parser reads back as the same.
std::wstring ExpiryText(const DateTime& expires) {
    // Infinities are replaced by the ends of the calendar and go through the function once more as
    // ordinary dates. They therefore read back as those dates and not as infinities.
    if (expires.IsPosInfinity()) return ExpiryText(DateTime(9999, 12, 31, 23, 59, 59));
    if (expires.IsNegInfinity()) return ExpiryText(DateTime(1400, 1, 1, 0, 0, 0));
    if (expires.IsSpecial()) return L"not-a-date-time";
    return MakeExpirationString(expires.to_boost_ptime());
}

}  // namespace

void Stringify<NamedCookie>::ToString(const Allocator<wchar_t>& out, const NamedCookie& named) {
    const auto& [name, cookie] = named;
    detail::AllocatorAppendScope<wchar_t> scope(out);
    // The name and value must come first, because the reader takes the first segment as that pair
    // whatever its key is.
    AppendCookieText(scope, name);
    AppendCookieText(scope, L"=");
    AppendCookieText(scope, cookie.value);
    if (cookie.expires) {
        AppendCookieText(scope, L"; expires=");
        AppendCookieText(scope, ExpiryText(*cookie.expires));
        AppendCookieText(scope, L" GMT");
    }
    if (!cookie.domain.empty()) {
        AppendCookieText(scope, L"; domain=");
        AppendCookieText(scope, cookie.domain);
    }
    // The path is written even when it is empty: a cookie "a" with value "1" and nothing else
    // becomes "a=1; path=/" and reads back with the path "/".
    AppendCookieText(scope, L"; path=");
    AppendCookieText(scope, cookie.path.empty() ? StringView(L"/") : StringView(cookie.path));
    if (cookie.secure) AppendCookieText(scope, L"; secure");
    if (cookie.httpOnly) AppendCookieText(scope, L"; httponly");
    if (!cookie.sameSite.empty()) {
        AppendCookieText(scope, L"; samesite=");
        AppendCookieText(scope, cookie.sameSite);
    }
    if (cookie.maxAge) {
        AppendCookieText(scope, L"; max-age=");
        AppendCookieText(scope, std::to_wstring(*cookie.maxAge));
    }
}

// Empty text never reaches the callback and gives a cookie with an empty name and value. A first
// segment without "=" becomes a name with an empty value.
NamedCookie DeStringify<NamedCookie>::FromString(const StringView& text) {
    NamedCookie named;
    bool first = true;
    ForEachSegment(text, [&](const StringView& key, const StringView& value) {
        if (first) {
            named.first = key.to_string();
            named.second.value = value.to_string();
            first = false;
        } else {
            ReadCookieAttribute(key, value, named.second);
        }
    });
    // Runs after every segment has been read, so max-age wins over expires in whichever order the
    // two appear.
    named.second.SetExipresFromMaxAge();
    return named;
}

void Stringify<CookieMap>::ToString(const Allocator<wchar_t>& out, const CookieMap& cookies) {
    detail::AllocatorAppendScope<wchar_t> scope(out);
    bool first = true;
    for (const auto& [name, cookie] : cookies) {
        // The separator goes before each pair but the first, so the text has no trailing "; ".
        // Attributes are left out, and only names and values are written.
        if (!first) scope.Append(L"; ", 2);
        first = false;
        scope.Append(name.data(), name.size());
        scope.Append(L"=", 1);
        scope.Append(cookie.value.data(), cookie.value.size());
    }
}

CookieMap DeStringify<CookieMap>::FromString(const StringView& text) {
    return detail::WithDeStringifyErrors([&] {
        CookieMap cookies;
        ForEachSegment(text, [&](const StringView& key, const StringView& value) {
            // A repeated name keeps its last value: "a=1; a=2" yields one cookie with "2". Each
            // segment is taken as a pair here, so a word like "path" becomes a cookie name and not
            // an attribute.
            cookies[key.to_string()].value = value.to_string();
        });
        return cookies;
    });
}

}  // namespace ovra
