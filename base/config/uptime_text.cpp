/*
 * Joins total hours, so days are counted into them, with the remaining minutes and seconds; a zero
 * part is dropped except for seconds, so 3600 s gives "1ч 0с".
 */
#include "base/config/uptime_text.h"

#include "base/datetime/date_time_delta.h"

namespace ovra {

std::wstring FormatUptimeText(const DateTimeDelta& uptime) {
    std::wstring text;
    if (const int64_t hours = uptime.TotalHours(); hours != 0)
        text += std::to_wstring(hours) + L"ч ";
    if (const int minutes = uptime.Minutes(); minutes != 0)
        text += std::to_wstring(minutes) + L"м ";
    // Added without a condition, so that a zero uptime reads "0с" and not an empty text.
    text += std::to_wstring(uptime.Seconds()) + L"с";
    return text;
}

}  // namespace ovra
