// URL splitting and hiding on any text: a URL that splits is written back from its parts and
// splits again to the same parts; its host is the one libcurl finds; the hidden form of a URL
// with user information shows none of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text/encoding.h"
#include "communication/client/parsed_url.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;
using communication::ParsedUrl;

bool SameParts(const ParsedUrl& a, const ParsedUrl& b) {
    return a.scheme == b.scheme && a.userInfo == b.userInfo && a.host == b.host &&
           a.port == b.port && a.path == b.path && a.query == b.query;
}

std::wstring Rebuild(const ParsedUrl& url) {
    std::wstring text = url.scheme + L"://";
    if (url.userInfo) text += *url.userInfo + L"@";
    text += url.host;
    if (url.port) text += L":" + std::to_wstring(*url.port);
    text += url.path;
    if (!url.query.empty()) text += L"?" + url.query;
    return text;
}

void CheckUrl(const std::wstring& text) {
    const std::wstring hidden = communication::HideUrlUserInfo(text);
    const auto url = communication::ParseUrl(text);
    if (!url) return;
    OVRA_FUZZ_CHECK(url->scheme == L"file" || !url->host.empty());
    OVRA_FUZZ_CHECK(!url->path.empty() && url->path[0] == L'/');
    if (url->port) OVRA_FUZZ_CHECK(*url->port >= 1 && *url->port <= 65535);
    if (url->scheme != L"file") {
        const auto curlHost = communication::LibcurlHost(
            EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy()));
        OVRA_FUZZ_CHECK(curlHost && *curlHost == url->host);
    }
    if (url->userInfo) {
        const auto authority = text.find(L"://") + 3;
        OVRA_FUZZ_CHECK(hidden.compare(authority, 4, L"***@") == 0);
        const auto shown = communication::ParseUrl(hidden);
        OVRA_FUZZ_CHECK(!shown || !shown->userInfo || *shown->userInfo == L"***");
    } else {
        OVRA_FUZZ_CHECK(hidden == text || text.find(L'@') != std::wstring::npos);
    }
    const auto again = communication::ParseUrl(Rebuild(*url));
    OVRA_FUZZ_CHECK(again && SameParts(*again, *url));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckUrl(fuzz::Wide(bytes));
    return 0;
}
