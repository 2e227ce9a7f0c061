// Splitting an absolute URL into scheme, user information, host, port, path and query.
//
//   auto url = ovra::communication::ParseUrl(L"HTTPS://user:pw@Server:8443/a/b?x=1");
//   url->host;          // L"server"
//   *url->Password();   // L"pw"
//
// The split is a plain text split (no percent decoding, no IDN conversion); scheme and host
// come back lower-cased. A URL holding a control character or a space, or naming a port
// outside 1 to 65535, is refused. All functions are thread-safe.
#pragma once

#include <optional>
#include <string>

#include "base/text/string_view.h"

namespace ovra::communication {

// The parts of one URL. Default-constructed: all parts empty.
struct ParsedUrl {
    ParsedUrl() = default;
    ParsedUrl(ParsedUrl&&) noexcept = default;
    ParsedUrl& operator=(ParsedUrl&&) noexcept = default;
    ParsedUrl(const ParsedUrl&) = default;
    ParsedUrl& operator=(const ParsedUrl&) = default;

    // The user information up to its first ':' (all of it without ':'); empty without user
    // information. The view points into this object.
    std::optional<StringView> Username() const;
    // What follows the first ':' of the user information (possibly empty); empty without
    // user information or without ':'.
    std::optional<StringView> Password() const;

    std::wstring scheme;                   // lower case
    std::optional<std::wstring> userInfo;  // the text before '@', only when not empty
    std::wstring host;                     // lower case; empty only for "file"
    std::optional<unsigned long> port;     // only when the URL names one
    std::wstring path;                     // begins with '/'
    std::wstring query;                    // after the first '?', fragment included
};

// The port output of the seven-output form when the URL names no port.
inline constexpr unsigned long kNoPort = static_cast<unsigned long>(-1);

// The full split. Port is kNoPort when the URL names none. On failure the outputs keep what
// had been written before the failing step.
bool ParseUrl(const std::wstring& url, std::wstring& scheme, std::wstring& userInfo,
              std::wstring& host, unsigned long& port, std::wstring& path, std::wstring& query);
// The same split without user information, path and query.
bool ParseUrl(const std::wstring& url, std::wstring& scheme, std::wstring& host,
              unsigned long& port);
// The same split; empty when it fails.
std::optional<ParsedUrl> ParseUrl(const std::wstring& url);

// The URL as logs and error texts may show it: user information in the authority (the text
// before an '@' that comes before the first '/' after "://") becomes "***". Any text is
// accepted; one without such user information comes back unchanged.
std::wstring HideUrlUserInfo(const std::wstring& url);

}  // namespace ovra::communication
