#include "base/text/private_data_masking.h"

#include <algorithm>
#include <cstring>

#include "base/http/cookie.h"
#include "base/text/session_id.h"
#include "base/text/stack_string.h"
#include "base/text/string_functions.h"
#include "base/text/url_utils.h"

namespace ovra {

namespace {

constexpr wchar_t kValueHidden[] = L"***value hidden***";
constexpr uint64_t kValueHiddenLength = 18;
constexpr wchar_t kTokenMask[] = L"***token***";
constexpr uint64_t kTokenMaskLength = 11;
constexpr wchar_t kSidMask[] = L"***SID***";
constexpr uint64_t kSidMaskLength = 9;
constexpr uint64_t kSidLength = 39;
// A long token keeps this many characters for telling tokens apart in logs.
constexpr uint64_t kTokenKept = 30;
constexpr uint64_t kLongTokenAbove = 59;
constexpr uint64_t kTokenCut = 119;

// Headers whose values are credentials whatever the caller's private set says.
bool IsCredentialHeader(const StringView& name) {
    return name.iequals(StringView(L"Authorization")) ||
           name.iequals(StringView(L"Proxy-Authorization")) ||
           name.iequals(StringView(L"Set-Cookie"));
}

void Fill(wchar_t* dst, uint64_t from, uint64_t to, wchar_t c) {
    for (uint64_t i = from; i < to; ++i) dst[i] = c;
}

// The token rule over `size` characters at `dst`; returns the masked length. In a cookie
// the value keeps its length, in a header a long token is cut.
uint64_t MaskToken(wchar_t* dst, uint64_t size, bool keep_length) {
    if (size > kLongTokenAbove) {
        Fill(dst, kTokenKept, size, L'*');
        return keep_length ? size : std::min(size, kTokenCut);
    }
    const uint64_t n = std::min(size, kTokenMaskLength);
    std::memcpy(dst, kTokenMask, n * sizeof(wchar_t));
    Fill(dst, n, size, L'*');
    return keep_length ? size : n;
}

// The session rule: a session id gets its secret part hashed, anything else the mask.
uint64_t MaskSid(wchar_t* dst, uint64_t size, bool keep_length) {
    if (size == kSidLength) {
        wchar_t masked[kSidLength + 1];
        HashSidSecretPart(StringView(dst, size), masked);
        std::memcpy(dst, masked, kSidLength * sizeof(wchar_t));
        return size;
    }
    const uint64_t n = std::min(size, kSidMaskLength);
    std::memcpy(dst, kSidMask, n * sizeof(wchar_t));
    Fill(dst, n, size, L'*');
    return keep_length ? size : n;
}

bool HasPrefix(const std::wstring& name, const wchar_t* prefix) {
    return name.size() >= 5 && name.compare(0, 5, prefix) == 0;
}

// Masks the session and token cookies of the header in place; false when none is there.
bool MaskCookies(CookieMap& cookies) {
    bool masked = false;
    for (auto& [name, cookie] : cookies) {
        std::wstring& v = cookie.value;
        if (name == L"sid" || HasPrefix(name, L"o3sid")) {
            MaskSid(v.data(), v.size(), true);
            masked = true;
        } else if (HasPrefix(name, L"o3tok")) {
            MaskToken(v.data(), v.size(), true);
            masked = true;
        }
    }
    return masked;
}

}  // namespace

std::wstring HideEmail(std::wstring s) {
    const size_t at = s.find(L'@');
    if (at == std::wstring::npos) return s;
    if (at >= 4) s.erase(0, at - 3);
    return L"***" + s;
}

std::wstring HidePhone(std::wstring s) {
    if (s.empty()) return s;
    std::wstring digits;
    for (wchar_t c : s)
        if (c == L'+' || (c >= L'0' && c <= L'9')) digits.push_back(c);
    const size_t n = digits.size();
    std::wstring result;
    if (n >= 11) {
        result = digits.substr(0, n - 10) + L"(" + digits.substr(n - 10, 3) + L")***-**-" +
                 digits.substr(n - 2);
    } else {
        result = digits.substr(0, 2) + L"-**-**";
    }
    if (result[0] == L'7') result.insert(result.begin(), L'+');
    return result;
}

void PrivateHeaderSet::Add(std::wstring name) {
    if (name.empty()) return;
    ToUpper(name);
    lengths_.insert(name.size());
    names_.insert(std::move(name));
}

bool PrivateHeaderSet::Contains(const StringView& name) const {
    if (lengths_.count(name.size()) == 0) return false;
    return names_.count(ToUpper(name)) != 0;
}

void PrivateHeaderSet::Clear() {
    lengths_.clear();
    names_.clear();
}

StringView HideHeaderIfPrivate(const Allocator<wchar_t>& out, const StringView& name,
                               const StringView& value, const PrivateHeaderSet* private_set) {
    const uint64_t size = value.size();
    const uint64_t reserved = std::max(size, kValueHiddenLength);
    uint64_t length = size;
    {
        // Without another hold the target drops the unused reservation at the end.
        detail::AllocatorRef hold(out);
        wchar_t* dst = detail::WriteUninitialized(out, reserved);
        if (size) std::memmove(dst, value.data(), size * sizeof(wchar_t));
        if ((private_set && private_set->Contains(name)) || IsCredentialHeader(name)) {
            std::memcpy(dst, kValueHidden, kValueHiddenLength * sizeof(wchar_t));
            length = kValueHiddenLength;
        } else if (name.iequals(StringView(L"X-OVRAACCESSTOKEN"))) {
            length = MaskToken(dst, size, false);
        } else if (name.iequals(StringView(L"X-OVRASESSIONID")) ||
                   name.iequals(StringView(L"X-AsyncSid"))) {
            length = MaskSid(dst, size, false);
        } else if (name.iequals(StringView(L"COOKIE"))) {
            CookieMap cookies = DeStringify<CookieMap>::FromString(StringView(dst, size));
            if (MaskCookies(cookies)) {
                StackString<2047> text;
                Stringify<CookieMap>::ToString(StlContainerAllocator<StackString<2047>>(text),
                                               cookies);
                length = std::min<uint64_t>(text.size(), reserved);
                dst = detail::WriteUninitialized(out, reserved);
                std::memcpy(dst, text.data(), length * sizeof(wchar_t));
            }
        }
        out.end = out.start + length;
    }
    return StringView(out.Buffer() + out.start, length);
}

std::wstring HideUrlCredentialsInText(std::wstring text) {
    std::size_t from = 0;
    for (;;) {
        const auto separator = text.find(L"://", from);
        if (separator == std::wstring::npos) return text;
        const std::size_t authority = separator + 3;
        // The authority ends at a path, a query, white space or a quote.
        const auto end = text.find_first_of(L"/?#\"' \t\r\n>", authority);
        const std::size_t stop = end == std::wstring::npos ? text.size() : end;
        const auto at = text.rfind(L'@', stop == 0 ? 0 : stop - 1);
        if (at != std::wstring::npos && at >= authority && at < stop) {
            text.replace(authority, at - authority, L"***");
            from = authority + 3;
        } else {
            from = authority;
        }
    }
}

namespace {

// The values of the query whose "?" is at `question`, up to `end` (moved by the masks) or its
// first "#": each becomes "***".
void MaskQueryValues(std::wstring& text, std::size_t question, std::size_t& end) {
    std::size_t at = question + 1;
    while (at < end) {
        std::size_t stop = text.find_first_of(L"&#]", at);
        if (stop == std::wstring::npos || stop > end) stop = end;
        const std::size_t equals = text.find(L'=', at);
        if (equals != std::wstring::npos && equals + 1 < stop) {
            const std::size_t length = stop - equals - 1;
            text.replace(equals + 1, length, L"***");
            end = end - length + 3;
            stop = equals + 4;
        }
        if (stop >= end || text[stop] != L'&') return;
        at = stop + 1;
    }
}

}  // namespace

std::wstring HideUrlSecrets(const std::wstring& url) {
    std::wstring shown = str_utils::HideUrlUserInfo(url);
    const std::size_t question = shown.find(L'?');
    if (question == std::wstring::npos) return shown;
    std::size_t end = shown.size();
    MaskQueryValues(shown, question, end);
    return shown;
}

std::wstring HideUrlSecretsInText(std::wstring text) {
    text = HideUrlCredentialsInText(std::move(text));
    constexpr const wchar_t* kWordEnds = L" \t\r\n\"'<>`";
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = text.find_first_not_of(kWordEnds, at);
        if (start == std::wstring::npos) return text;
        std::size_t end = text.find_first_of(kWordEnds, start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring_view word(text.data() + start, end - start);
        // Any word with a query: an absolute address, a request line's target, a relative
        // "Location", a file name a document joins to its server's address.
        const std::size_t question = word.find(L'?');
        if (question != std::wstring_view::npos &&
            word.find(L'=', question) != std::wstring_view::npos) {
            MaskQueryValues(text, start + question, end);
        }
        at = end;
    }
}

}  // namespace ovra
