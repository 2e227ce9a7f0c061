// Splitting an absolute URL into scheme, user information, host, port, path and query.
//
//   auto url = ovra::communication::ParseUrl(L"HTTPS://user:pw@Server:8443/a/b?x=1");
//   url->host;          // L"server"
//   *url->Password();   // L"pw"
//
// The split is a plain text split (no percent decoding, no IDN conversion); scheme and host
// come back lower-cased. The authority ends at the first '/', '?' or '#' after "://"; user
// information ends at the last '@' inside it. A URL holding a control character or a space,
// naming a port outside 1 to 65535, or whose host is not the one libcurl would connect to
// (libcurl decodes and normalises hosts: "%6cocalhost", "0x7f.1") is refused. All functions
// are thread-safe.
#pragma once

#include <optional>
#include <string>

#include "base/text/string_view.h"
#include "base/text/url_utils.h"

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
    std::optional<std::wstring> userInfo;  // the text before the last '@' of the authority,
                                           // only when not empty
    std::wstring host;                     // lower case; empty only for "file"
    std::optional<unsigned long> port;     // only when the URL names one
    std::wstring path;                     // begins with '/'
    std::wstring query;  // after the first '?' that follows the authority, fragment included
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

// The host libcurl's own parser finds in `url` (the bytes as they go to libcurl), lower-cased;
// empty when libcurl refuses the URL. Requests go through libcurl, so this is the host a
// request for `url` would connect to.
std::optional<std::wstring> LibcurlHost(const std::string& url);

// The URL as logs and error texts may show it (base/text/url_utils.h).
using str_utils::HideUrlUserInfo;

}  // namespace ovra::communication
