// The raisers that log an error and then throw it: with the caller's user message, and with
// a message formatted from a pattern and two texts.
//
//   void Copy(const std::wstring& from, const std::wstring& to, bool full) {
//       if (full) ovra::detail::ThrowLoggedError(L"disk full", L"Нет места на диске", -1);
//       ovra::detail::ThrowErrorFormatCode(5, L"copy %1% to %2%", from, to);
//   }
#pragma once

#include <string>

#include "base/text/error_log.h"

namespace ovra::detail {

// Logs the message (ErrorMsg), then throws ovra::Exception(code, message, user_message).
// ThrowInternalError is this with the translated internal-error text as user message.
[[noreturn]] void ThrowLoggedError(const std::wstring& message, const std::wstring& user_message,
                                   int code);

// Logs the message as a warning (WarningMsg), then throws ovra::Exception(code, message,
// rk(INTERNAL_SERVER_ERROR_MSG)).
[[noreturn]] void ThrowWarningError(const std::wstring& message, int code);

// Replaces "%1%" and "%2%" of the pattern by the two texts, then does what
// ThrowInternalError does with the code.
[[noreturn]] void ThrowErrorFormatCode(int code, const StringView& pattern,
                                       const std::wstring& first, const std::wstring& second);
// The two-text raiser with code -1. The instance for texts is the one for ovra::Exception;
// the record set adds one for its bounds error over two numbers.
template <class E>
[[noreturn]] void ThrowErrorFormat(const StringView& pattern, const std::wstring& first,
                                   const std::wstring& second);
template <>
[[noreturn]] void ThrowErrorFormat<Exception>(const StringView& pattern, const std::wstring& first,
                                              const std::wstring& second);
// The same for a NUL-terminated pattern; ThrowError<Exception> is this.
[[noreturn]] void ThrowErrorWithTexts(const wchar_t* pattern, const std::wstring& first,
                                      const std::wstring& second);

}  // namespace ovra::detail
