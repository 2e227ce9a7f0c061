/*
 * Turns a navigation into the limit and offset of a query, with one switch on its kind. Paths that
 * return write both outputs; a kind without a window throws and leaves them untouched. The total
 * matters only when counting from the end.
 */
#include "base/records/query_window.h"

#include "base/text/error_log.h"

namespace ovra::bl {

void CalcLimitOffset(const dbi::Navigation& navigation, unsigned long& limit, unsigned long& offset,
                     unsigned long total) {
    switch (navigation.Type()) {
        case dbi::ntPAGE: {
            const unsigned long extra = navigation.IsNext() ? 1 : 0;
            const unsigned long size = navigation.RecsOnPage();
            long page = navigation.Page();
            // The last page; an empty page size has no last page, so it stays at the start.
            if (page == -1 && size > 0) {
                // 95 rows by 10 give page 9, a partial one; 100 rows give 10, one past the end,
                // hence the step back. No rows give -1, raised to 0.
                page = static_cast<long>(total / size);
                if (total % size == 0) --page;
                if (page < 0) page = 0;
            }
            offset = static_cast<unsigned long>(static_cast<long>(size) * (page < 0 ? 0 : page));
            limit = size + extra;
            return;
        }
        case dbi::ntOFFSET: {
            const unsigned long extra = navigation.IsNext() ? 1 : 0;
            const long o = navigation.Offset();
            limit = navigation.Limit() + extra;
            if (o >= 0) {
                offset = static_cast<unsigned long>(o);
                return;
            }
            // The extra row precedes the wanted ones: offset -5 of 100 rows starts at 94 with
            // limit 6.
            const long e = o + static_cast<long>(total) - static_cast<long>(extra);
            if (e >= 0) {
                offset = static_cast<unsigned long>(e);
                return;
            }
            offset = 0;
            // Rows before the start are cut off: offset -12 and limit 5 over 10 rows give e = -2
            // and limit 3.
            const long cut = e + static_cast<long>(limit);
            limit = cut < 0 ? 0 : static_cast<unsigned long>(cut);
            return;
        }
        case dbi::ntPOSITION:
            offset = 0;
            limit = navigation.Limit() + (navigation.IsNext() ? 1 : 0);
            return;
        case dbi::ntNULL:
            detail::ThrowInternalError(L"При построении запроса передана пустая навигация!");
        default:
            detail::ThrowInternalErrorFormat(
                L"Построение запроса с неподдерживаемым типом иерархии: %1%",
                std::to_wstring(navigation.Type()));
    }
}

}  // namespace ovra::bl
