/*
 * Escapes a text in a single pass, so the ampersand of an inserted reference is not escaped again,
 * while one already in the input is.
 */
#include "base/config/markup_escape.h"

namespace ovra::detail {

std::wstring EscapeMarkup(StringView text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
            case L'&':
                escaped += L"&amp;";
                break;
            case L'<':
                escaped += L"&lt;";
                break;
            case L'>':
                escaped += L"&gt;";
                break;
            case L'"':
                escaped += L"&quot;";
                break;
            // The numeric form, since HTML 4 does not define the named apos reference.
            case L'\'':
                escaped += L"&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace ovra::detail
