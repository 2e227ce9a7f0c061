// ovra::DateTimeWarning, the warning raised for invalid date and time components, failed
// calendar shifts and failed parses, and the helpers that log such a warning and throw it.
//
//   #include "base/datetime/date.h"
//   try { ovra::Date d(2023, 2, 30); }
//   catch (const ovra::DateTimeWarning& w) { /* w.ErrorMessage(): "Некорректный день ..." */ }
#pragma once

#include <string>

#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

// The warning kind of the exception family (kind 1) for date and time errors.
class DateTimeWarning : public WarningException {
    OVRA_EXCEPTION_CLASS(DateTimeWarning, WarningException)
};

namespace detail {

// Each form writes the text to the log as a warning, then throws DateTimeWarning.
// With an explicit user text.
[[noreturn]] void RaiseDateTimeWarning(const std::wstring& text, const std::wstring& user_text,
                                       int code);
// The user text is the translated internal-error message.
[[noreturn]] void RaiseDateTimeWarning(StringView text, int code);
// The user text is the translation of the text itself; the calendar arithmetic uses code
// 32001.
[[noreturn]] void RaiseDateTimeWarning(const wchar_t* text, int code = 32001);

}  // namespace detail
}  // namespace ovra
