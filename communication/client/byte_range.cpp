#include "communication/client/byte_range.h"

#include "base/text/string_view.h"

namespace ovra::communication {
namespace {

const wchar_t kRange[] = L"Range";

// The leading number of the text (after white space); 0 without digits.
int64_t LeadingNumber(const std::wstring& text) {
    return static_cast<int64_t>(StringView(text).to_uint64());
}

// The number when the whole text is one (white space may lead); nothing otherwise.
std::optional<int64_t> WholeNumber(const std::wstring& text) {
    std::size_t used = 0;
    const uint64_t value = StringView(text).to_uint64(&used);
    if (used == 0 || used != text.size()) return std::nullopt;
    return static_cast<int64_t>(value);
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
    ContentRange range;
    range.first = LeadingNumber(value.substr(start, dash - start));
    if (slash == std::wstring::npos) {
        range.last = LeadingNumber(value.substr(dash + 1));
        range.total = LeadingNumber(value);
        return range;
    }
    range.last = LeadingNumber(value.substr(dash + 1, slash - dash - 1));
    range.total = LeadingNumber(value.substr(slash + 1));
    if (range.total == 0 && star != std::wstring::npos && star > slash) range.total = -1;
    return range;
}

}  // namespace ovra::communication
