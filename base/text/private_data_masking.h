// Masks that keep private data out of logs and error texts: e-mail addresses, phone numbers,
// the user information and query values of URLs and HTTP header values.
//
//   ovra::HideEmail(L"someone@example.com");       // L"***one@example.com"
//   ovra::HidePhone(L"+7 (912) 345-67-89");        // L"+7(912)***-**-89"
//   ovra::PrivateHeaderSet privateHeaders;
//   privateHeaders.Add(L"X-Api-Key");
//   std::wstring logged;
//   ovra::HideHeaderIfPrivate(ovra::StlContainerAllocator<std::wstring>(logged),
//                             ovra::StringView(L"x-api-key"), ovra::StringView(L"12345"),
//                             &privateHeaders);   // logged == L"***value hidden***"
//
// Header rules, names compared ignoring case:
// - a name in the caller's private set, and always "Authorization", "Proxy-Authorization"
// and "Set-Cookie" (they carry credentials): "***value hidden***";
// - "X-OVRAACCESSTOKEN": a value over 59 characters keeps its first 30 and the rest becomes
// "*" (cut at 119 characters); a shorter one becomes the start of "***token***";
// - "X-OVRASESSIONID", "X-AsyncSid": a 39-character session id gets its secret part hashed
// (session_id.h); any other value becomes the start of "***SID***";
// - "COOKIE": cookies named "sid" or "o3sid..." get the session rule and "o3tok..." the
// token rule, each value keeping its length; the header is then re-written, cut at the
// longer of its own length and 18;
// - any other header: unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/text/allocator.h"
#include "base/text/string_view.h"

namespace ovra {

// "***" and the address from the last three characters before the first "@" on. A text
// without "@" is returned unchanged.
std::wstring HideEmail(std::wstring s);

// Only "+" and digits are kept; of n of them, n >= 11 gives the leading n - 10, "(", the next
// three, ")***-**-" and the last two; otherwise the first two (or fewer) and "-**-**". A "+"
// is put before a result that begins with "7". An empty text is returned unchanged.
std::wstring HidePhone(std::wstring s);

// Free text with the user information of every URL in it ("scheme://user:password@host")
// replaced by "***"; an authority ends at "/", "?", "#", a quote, white space or ">".
std::wstring HideUrlCredentialsInText(std::wstring text);

// One address as logs and error texts may show it: its user information as HideUrlUserInfo
// (url_utils.h) masks it, and the value of each parameter of its query (up to "&" or "#")
// "***", so that a signed address's token stays out; the path and the parameter names stay.
//   std::wstring shown = ovra::HideUrlSecrets(L"https://u:p@h/a.rpm?sig=T&x");
//   // shown == L"https://***@h/a.rpm?sig=***&x"
std::wstring HideUrlSecrets(const std::wstring& url);
// Free text with HideUrlCredentialsInText's masks, and the query values of every address in
// it masked as HideUrlSecrets masks them. An address is a word (up to white space, a quote,
// "<" or ">") with a "?" and a "=" after it: an absolute address, a request line's target, a
// relative "Location", a file name with a query; a value also ends at "]".
std::wstring HideUrlSecretsInText(std::wstring text);

// Header names whose values must never be logged. Filled while a client is configured,
// then only read (no lock).
class PrivateHeaderSet {
public:
    // Adds the name (stored upper-cased); an empty name is ignored.
    void Add(std::wstring name);
    // Membership ignoring case.
    bool Contains(const StringView& name) const;
    void Clear();

private:
    std::unordered_set<uint64_t> lengths_;
    std::unordered_set<std::wstring> names_;
};

// Writes the loggable form of the header value at out.start and returns its view. `private_set`
// may be null. A cookie header that cannot be parsed throws ovra::DeStringifyError.
StringView HideHeaderIfPrivate(const Allocator<wchar_t>& out, const StringView& name,
                               const StringView& value, const PrivateHeaderSet* private_set);

}  // namespace ovra
