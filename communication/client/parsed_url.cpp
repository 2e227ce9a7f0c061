#include "communication/client/parsed_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/text/destringify.h"
#include "base/text/encoding.h"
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

// The host libcurl's parser finds in the URL, lower-cased; empty when it refuses the URL.
std::optional<std::wstring> ParseLibcurlHost(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    char* found = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &found, 0) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, decltype(&curl_free)> owned(found, &curl_free);
    std::wstring host = DecodeExceptionMessage(BinaryStringView(found, std::strlen(found)));
    ToLower(host);
    return host;
}

// The last answer of the thread to `Make`, kept because callers often ask about the same URL
// over and over. A thread's objects go before its end (the main thread's before the
// statics); the flag stays readable after that, and the answer is then made afresh.
template <class Url, class Answer, Answer (*Make)(const Url&)>
Answer LastUrlAnswer(const Url& url) {
    thread_local bool ended = false;
    struct LastAnswer {
        Url url;
        Answer answer;
        bool set = false;
        ~LastAnswer() { ended = true; }
    };
    if (ended) return Make(url);
    thread_local LastAnswer last;
    if (last.set && last.url == url) return last.answer;
    Answer answer = Make(url);
    last.url = url;
    last.answer = answer;
    last.set = true;
    return answer;
}

// Whether libcurl's own parser reads the URL and finds `host` (lower case) in it.
bool LibcurlHostIs(const std::wstring& url, const std::wstring& host) {
    std::string bytes;
    try {
        bytes = EncodeString<Encoding::UTF8>(url.data(), url.size(), ExceptionThrowPolicy());
    } catch (const Exception&) {
        return false;
    }
    const auto curlHost = LibcurlHost(bytes);
    return curlHost && *curlHost == host;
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
    // Only a "file" URL spelled in lower case may go without a host.
    const bool file = scheme == L"file";
    ToLower(scheme);
    const std::size_t authority = separator + 3;
    // The authority ends where libcurl ends it; the user information ends at its last '@'.
    const std::size_t authorityEnd = std::min(url.find_first_of(L"/?#", authority), url.size());

    std::size_t hostStart = authority;
    const auto at = url.rfind(L'@', authorityEnd - 1);
    if (at != std::wstring::npos && at >= authority) {
        userInfo = url.substr(authority, at - authority);
        hostStart = at + 1;
    }
    const auto colon = std::min(url.find(L':', hostStart), authorityEnd);
    host = url.substr(hostStart, colon - hostStart);
    ToLower(host);
    if (host.empty() && !file) return false;
    // An empty port is the scheme's own, as libcurl reads it.
    if (colon + 1 < authorityEnd &&
        !ReadPort(url.substr(colon + 1, authorityEnd - colon - 1), port)) {
        return false;
    }

    if (authorityEnd < url.size() && url[authorityEnd] != L'#') {
        std::size_t stop = authorityEnd;
        if (url[stop] == L'/') {
            // A '?' inside the fragment starts no query: the fragment stays in the path.
            stop = url.find_first_of(L"?#", stop);
            if (stop != std::wstring::npos && url[stop] == L'#') stop = std::wstring::npos;
            path =
                url.substr(authorityEnd, stop == std::wstring::npos ? stop : stop - authorityEnd);
        }
        if (stop != std::wstring::npos) query = url.substr(stop + 1);
    }
    // Requests go out through libcurl: a URL it would send to another host than the one
    // cookies, credentials and address checks were chosen for must not be used.
    return file || LibcurlHostIs(url, host);
}

bool ParseUrl(const std::wstring& url, std::wstring& scheme, std::wstring& host,
              unsigned long& port) {
    std::wstring userInfo, path, query;
    return ParseUrl(url, scheme, userInfo, host, port, path, query);
}

namespace {

std::optional<ParsedUrl> ParseUrlAfresh(const std::wstring& url) {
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

}  // namespace

std::optional<ParsedUrl> ParseUrl(const std::wstring& url) {
    // Each request parses its URL as it starts; a client sends to the same URL again and
    // again.
    return LastUrlAnswer<std::wstring, std::optional<ParsedUrl>, &ParseUrlAfresh>(url);
}

std::optional<std::wstring> LibcurlHost(const std::string& url) {
    // A request checks its URL once when it is parsed and again as it goes to libcurl:
    // libcurl's parse costs far more than comparing the bytes.
    return LastUrlAnswer<std::string, std::optional<std::wstring>, &ParseLibcurlHost>(url);
}

}  // namespace ovra::communication
