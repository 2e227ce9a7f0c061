/*
 * Joins strings into one bracketed text, copying each item unquoted and unescaped.
 */
#include "installer/platform/list_text.h"

namespace ovra::zenkard {

std::wstring ListText(const std::vector<std::wstring>& items) {
    std::wstring text = L"[ ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Written before later items, so no separator trails the last.
        if (i != 0) text += L", ";
        text += items[i];
    }
    text += L" ]";
    return text;
}

}  // namespace ovra::zenkard
