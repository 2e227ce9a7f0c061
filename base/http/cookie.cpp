#include "base/http/cookie.h"

namespace ovra {

void Stringify<CookieMap>::ToString(const Allocator<wchar_t>& out, const CookieMap& cookies) {
    detail::AllocatorAppendScope<wchar_t> scope(out);
    bool first = true;
    for (const auto& [name, cookie] : cookies) {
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
        uint64_t position = 0;
        const uint64_t size = text.size();
        while (position < size) {
            uint64_t end = text.find(L";", position);
            if (end == StringView::npos) end = size;
            const StringView segment = text.substr(position, end - position);
            const uint64_t equals = segment.find(L"=");
            const StringView name = equals == StringView::npos ? segment : segment.left(equals);
            const StringView value =
                equals == StringView::npos ? StringView() : segment.substr(equals + 1);
            cookies[name.trimmed().to_string()].value = value.trimmed().to_string();
            position = end + 1;
        }
        return cookies;
    });
}

}  // namespace ovra
