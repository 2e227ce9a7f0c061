#include "communication/client/parsed_url.h"

#include "base/text/destringify.h"
#include "base/text/string_functions.h"

namespace ovra::communication {
namespace {

// Control characters and spaces are never part of a URL: letting them through would let a
// caller's text split a request line or a header.
bool HasForbiddenCharacter(const std::wstring& url) {
    for (wchar_t c : url) {
        if (c <= L' ' || c == 0x7F) return true;
    }
    return false;
}

// The port text as a number; an ovra::Exception of the conversion fails the split.
bool ReadPort(const std::wstring& text, unsigned long& port) {
    try {
        port = DeStringify<unsigned long>::FromString(StringView(text));
    } catch (const Exception&) {
        return false;
    }
    return port >= 1 && port <= 65535;
}

}  // namespace

std::optional<StringView> ParsedUrl::Username() const {
    if (!userInfo) return std::nullopt;
    const auto colon = userInfo->find(L':');
    return StringView(userInfo->data(), colon == std::wstring::npos ? userInfo->size() : colon);
}

std::optional<StringView> ParsedUrl::Password() const {
    if (!userInfo) return std::nullopt;
    const auto colon = userInfo->find(L':');
    if (colon == std::wstring::npos) return std::nullopt;
    return StringView(userInfo->data() + colon + 1, userInfo->size() - colon - 1);
}

bool ParseUrl(const std::wstring& url, std::wstring& scheme, std::wstring& userInfo,
              std::wstring& host, unsigned long& port, std::wstring& path, std::wstring& query) {
    port = kNoPort;
    userInfo.clear();
    query.clear();
    path = L"/";
    if (HasForbiddenCharacter(url)) return false;

    const auto separator = url.find(L"://");
    if (separator == std::wstring::npos) return false;
    scheme = url.substr(0, separator);
    const std::size_t authority = separator + 3;

    std::size_t hostStart = authority;
    const auto at = url.find(L'@', authority);
    const auto slash = url.find(L'/', authority);
    if (at != std::wstring::npos && (slash == std::wstring::npos || at < slash)) {
        userInfo = url.substr(authority, at - authority);
        hostStart = at + 1;
    }

    auto finish = [&] {
        ToLower(scheme);
        ToLower(host);
        return true;
    };

    auto stop = url.find_first_of(L":/?", hostStart);
    if (stop == std::wstring::npos) {
        host = url.substr(hostStart);
        if (host.empty()) return false;
        return finish();
    }
    host = url.substr(hostStart, stop - hostStart);
    if (host.empty() && scheme != L"file") return false;

    if (url[stop] == L':') {
        const auto portEnd = url.find_first_of(L"/?", stop + 1);
        const std::wstring portText = url.substr(
            stop + 1, portEnd == std::wstring::npos ? std::wstring::npos : portEnd - stop - 1);
        if (!ReadPort(portText, port)) return false;
        if (portEnd == std::wstring::npos) return finish();
        stop = portEnd;
    }
    if (url[stop] == L'/') {
        const auto question = url.find(L'?', stop);
        if (question == std::wstring::npos) {
            path = url.substr(stop);
            return finish();
        }
        path = url.substr(stop, question - stop);
        stop = question;
    }
    query = url.substr(stop + 1);
    return finish();
}

bool ParseUrl(const std::wstring& url, std::wstring& scheme, std::wstring& host,
              unsigned long& port) {
    std::wstring userInfo, path, query;
    return ParseUrl(url, scheme, userInfo, host, port, path, query);
}

std::optional<ParsedUrl> ParseUrl(const std::wstring& url) {
    ParsedUrl parts;
    std::wstring userInfo;
    unsigned long port = kNoPort;
    if (!ParseUrl(url, parts.scheme, userInfo, parts.host, port, parts.path, parts.query)) {
        return std::nullopt;
    }
    if (!userInfo.empty()) parts.userInfo = std::move(userInfo);
    if (port != kNoPort) parts.port = port;
    return parts;
}

std::wstring HideUrlUserInfo(const std::wstring& url) {
    const auto separator = url.find(L"://");
    if (separator == std::wstring::npos) return url;
    const std::size_t authority = separator + 3;
    const auto slash = url.find(L'/', authority);
    // The last '@' of the authority: a password may itself hold an '@'.
    const auto at = url.rfind(L'@', slash == std::wstring::npos ? std::wstring::npos : slash);
    if (at == std::wstring::npos || at < authority) return url;
    return url.substr(0, authority) + L"***" + url.substr(at);
}

}  // namespace ovra::communication
