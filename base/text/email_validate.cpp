/*
 * Finds the single at sign, measures the parts on either side of it, then tests every other
 * character against a fixed set.
 */
#include "base/text/email_validate.h"

namespace ovra {

namespace {

// The Cyrillic range runs from А to я without a gap; Ё (0x0401) and ё (0x0451) lie outside it.
bool Allowed(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'-' || c == L'.' || c == L'_' || (c >= 0x0410 && c <= 0x044F);
}

}  // namespace

bool email_validate(const std::wstring& text) {
    constexpr size_t kMaxPart = 255;
    if (text.empty()) return false;
    const size_t at = text.find(L'@');
    if (at == std::wstring::npos || at == 0) return false;
    if (text.find(L'@', at + 1) != std::wstring::npos) return false;
    const size_t domain = text.size() - at - 1;
    if (at > kMaxPart || domain > kMaxPart) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != at && !Allowed(text[i])) return false;
    }
    return true;
}

}  // namespace ovra
