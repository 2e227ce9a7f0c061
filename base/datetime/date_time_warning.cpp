/*
 * Logs a date or time failure as a warning before throwing it; the two shorter forms work out the
 * user text and hand over to the three-argument one.
 */
#include "base/datetime/date_time_warning.h"

#include "base/text/error_log.h"
#include "base/text/translation.h"

namespace ovra::detail {

void RaiseDateTimeWarning(const std::wstring& text, const std::wstring& user_text, int code) {
    WarningMsg(text);
    throw DateTimeWarning(code, text, user_text);
}

void RaiseDateTimeWarning(StringView text, int code) {
    RaiseDateTimeWarning(text.to_string(), rk(INTERNAL_SERVER_ERROR_MSG), code);
}

void RaiseDateTimeWarning(const wchar_t* text, int code) {
    const std::wstring message(text);
    RaiseDateTimeWarning(message, rk(message), code);
}

}  // namespace ovra::detail
