/*
 * Walks the query once from left to right, one piece at a time, and writes into the caller's map
 * without clearing it first.
 */
#include "base/config/http_get_query.h"

namespace ovra {

void ParseHttpGetQuery(StringView query, std::map<std::wstring, std::wstring>& out) {
    std::size_t from = 0;
    // For "a=1&" the size is 4 and the final "&" moves from to 4, so the loop ends without an
    // empty piece.
    while (from < query.size()) {
        const std::size_t amp = query.find(L"&", from);
        const std::size_t end = amp == StringView::npos ? query.size() : amp;
        const StringView piece = query.substr(from, end - from);
        const std::size_t equals = piece.find(L"=");
        if (equals == StringView::npos)
            out[piece.to_string()] = std::wstring();
        else
            out[piece.substr(0, equals).to_string()] = piece.substr(equals + 1).to_string();
        if (amp == StringView::npos) break;
        from = amp + 1;
    }
}

void ParseHttpGetQuery(const std::wstring& query, std::map<std::wstring, std::wstring>& out) {
    ParseHttpGetQuery(StringView(query), out);
}

}  // namespace ovra
