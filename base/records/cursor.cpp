/*
 * Refuses the current record of an empty cursor and runs a rewindable one to its end through Next.
 */
#include "base/records/cursor.h"

#include "base/text/error_log.h"

namespace ovra {

const Record& IOneWayCursor::GetCurrent() const {
    if (ImplIsEmpty()) detail::ThrowInternalError(L"Курсор не содержит данных!");
    return ImplData();
}

unsigned long ICursor::RewindUntil(unsigned long n) {
    if (n == 0) return 0;
    while (Next()) {
    }
    return 0;
}

}  // namespace ovra
