#include "communication/client/byte_range.h"

#include <cstdint>
#include <cwctype>

#include "base/text/string_view.h"

namespace ovra::communication {
namespace {

const wchar_t kRange[] = L"Range";

// The decimal number at the start of the text (after white space).
struct Scanned {
    int64_t value = 0;
    std::size_t used = 0;   // characters up to the last digit; 0 without a digit
    bool tooLarge = false;  // beyond what int64_t holds: no value
};

Scanned Scan(const std::wstring& text) {
    Scanned scanned;
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        if (scanned.value > (INT64_MAX - digit) / 10) {
            scanned.tooLarge = true;
            scanned.value = 0;
            return scanned;
        }
        scanned.value = scanned.value * 10 + digit;
        scanned.used = i + 1;
    }
    return scanned;
}

// The leading number of the text (after white space); 0 without digits; empty when too
// large.
std::optional<int64_t> LeadingNumber(const std::wstring& text) {
    const Scanned scanned = Scan(text);
    if (scanned.tooLarge) return std::nullopt;
    return scanned.value;
}

// The number when the whole text is one (white space may lead); nothing otherwise.
std::optional<int64_t> WholeNumber(const std::wstring& text) {
    const Scanned scanned = Scan(text);
    if (scanned.tooLarge || scanned.used == 0 || scanned.used != text.size()) return std::nullopt;
    return scanned.value;
}

}  // namespace

ByteRange ParseRangeHeader(const std::wstring& value) {
    const std::wstring prefix = L"bytes=";
    const std::size_t at = value.find(prefix);
    if (at == std::wstring::npos || at + prefix.size() >= value.size()) return {};
    const std::size_t start = at + prefix.size();
    const std::size_t dash = value.find(L'-', start);
    if (dash == std::wstring::npos) return {};
    const std::wstring first = value.substr(start, dash - start);
    const std::wstring last = value.substr(dash + 1);
    // A byte number no file can reach reads as no range at all.
    if (Scan(first).tooLarge || Scan(last).tooLarge) return {};
    ByteRange range;
    range.from = first.empty() ? -1 : WholeNumber(first).value_or(0);
    range.to = last.empty() ? -1 : WholeNumber(last).value_or(-1);
    if (range.from == -1 && range.to == -1) return {};
    return range;
}

ByteRange RangeOf(const HttpHeaders& headers) {
    const auto value = headers.TryGet(kRange);
    return value ? ParseRangeHeader(value->to_string()) : ByteRange{};
}

std::wstring RangeHeaderValue(ByteRange range) {
    if (range == ByteRange{}) return {};
    if (range.from >= 0 && range.to == -1) return L"bytes=" + std::to_wstring(range.from) + L"-";
    if (range.from >= 0) {
        return L"bytes=" + std::to_wstring(range.from) + L"-" + std::to_wstring(range.to);
    }
    if (range.from == -1 && range.to > 0) return L"bytes=-" + std::to_wstring(range.to);
    return L"bytes=0-";
}

std::optional<std::wstring> SetRangeHeader(HttpHeaders& headers, ByteRange range) {
    std::optional<std::wstring> saved;
    if (const auto value = headers.TryGet(kRange)) saved = value->to_string();
    headers.RemoveAll(kRange);
    const std::wstring value = RangeHeaderValue(range);
    if (!value.empty()) headers.Add(kRange, value);
    return saved;
}

ContentRange ParseContentRange(const std::wstring& value) {
    const std::size_t at = value.find(L"bytes");
    if (at == std::wstring::npos || at + 6 >= value.size()) return {};
    const std::size_t start = at + 6;
    const std::size_t dash = value.find(L'-', start);
    const std::size_t slash = value.find(L'/', start);
    const std::size_t star = value.find(L'*', start);
    if (dash == std::wstring::npos || (slash != std::wstring::npos && slash < dash) ||
        (star != std::wstring::npos && (slash == std::wstring::npos || star < slash))) {
        return {};
    }
    // A number the types cannot hold makes the whole value unreadable: no part of it can
    // be trusted to describe the bytes that come.
    const std::optional<int64_t> first = LeadingNumber(value.substr(start, dash - start));
    const std::optional<int64_t> last =
        LeadingNumber(slash == std::wstring::npos ? value.substr(dash + 1)
                                                  : value.substr(dash + 1, slash - dash - 1));
    const std::optional<int64_t> total =
        LeadingNumber(slash == std::wstring::npos ? value : value.substr(slash + 1));
    if (!first || !last || !total) return {};
    ContentRange range{*first, *last, *total};
    if (slash != std::wstring::npos && range.total == 0 && star != std::wstring::npos &&
        star > slash) {
        range.total = -1;
    }
    return range;
}

}  // namespace ovra::communication
