// Writing error and warning records to the process log, and the functions that log and
// then throw: system errors (errno) and internal errors.
//
//   void Open(const std::wstring& path, int fd, const std::wstring& name) {
//       ovra::ErrorMsg(L"could not open " + path);
//       if (fd < 0) ovra::SysError(L"open failed: ");   // logs, then throws with strerror text
//       ovra::detail::ThrowInternalError(-1, L"unexpected state");
//       ovra::detail::ThrowInternalErrorFormat(L"Не задан параметр \"%1%\"", name);
//   }
//
// None of the log functions throws; they write records of level 1 (ERROR or WARNING).
#pragma once

#include <string>

#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/string_view.h"

namespace ovra {

// The untranslated user message of every internal error.
extern const std::wstring INTERNAL_SERVER_ERROR_MSG;

void WriteErrorMsgToLog(StringView message, StringView user_message, bool fatal) noexcept;
void WriteErrorMsgToLog(const std::wstring& message, const std::wstring& user_message,
                        bool fatal) noexcept;
void WriteErrorMsgToLog(const wchar_t* message, const wchar_t* user_message, bool fatal) noexcept;

void ErrorMsg(StringView message) noexcept;
void ErrorMsg(const std::wstring& message) noexcept;
void ErrorMsg(const wchar_t* message) noexcept;
void ErrorUserMsg(const std::wstring& message, const std::wstring& user_message) noexcept;
// Also reports the message to the fatal-error subscribers (ovra::AlarmList).
void FatalErrorMsg(StringView message) noexcept;
void FatalErrorMsg(const std::wstring& message) noexcept;
void FatalErrorMsg(const wchar_t* message) noexcept;
void WarningMsg(StringView message) noexcept;
void WarningMsg(const std::wstring& message) noexcept;
void WarningMsg(const wchar_t* message) noexcept;

// The text of the current errno (UTF-8 decoded, U+FFFD for invalid bytes); empty for 0.
std::wstring GetSysErrorMsg();
// Logs the message immediately followed by the errno text.
void SysErrorMsg(const std::wstring& message);
// Logs as SysErrorMsg, then throws ovra::Exception(-1, message + errno text[, user]).
[[noreturn]] void SysError(const std::wstring& message);
[[noreturn]] void SysError(const std::wstring& message, const std::wstring& user_message);

namespace detail {

// Logs the NUL-terminated UTF-8 bytes (U+FFFD for invalid sequences) as an error.
void WriteExceptionErrorMessage(const char* message) noexcept;

// Logs the message, then throws ovra::Exception(code, message, rk(INTERNAL_SERVER_ERROR_MSG)).
[[noreturn]] void ThrowInternalError(int code, StringView message);
[[noreturn]] void ThrowInternalError(const wchar_t* message);
[[noreturn]] void ThrowInternalError(StringView message);
[[noreturn]] void ThrowInternalError(const std::wstring& message);
[[noreturn]] void ThrowInternalError(const std::wstring& message, int code);

// Formats the message with the positional formatter ("%1%" the first argument), then does
// what ThrowInternalError does with code -1. A malformed format throws the formatter's error.
template <class... Args>
[[noreturn]] void ThrowInternalErrorFormat(const StringView& format, const Args&... args) {
    ThrowInternalError(-1, StringView(Format(format, args...)));
}

// Decorates the message in place with the current action trace
// (trace_utils::BuildTraceErrorMessage), then does what ThrowInternalError does with the code.
[[noreturn]] void ThrowTracedError(int code, std::wstring& message);

// Replaces "%1%" and "%2%" of the format by the two texts, then does what
// ThrowInternalError does with code -1. The only instance is the one for ovra::Exception.
template <class E>
[[noreturn]] void ThrowError(const wchar_t* format, const std::wstring& first,
                             const std::wstring& second);
template <>
[[noreturn]] void ThrowError<Exception>(const wchar_t* format, const std::wstring& first,
                                        const std::wstring& second);

}  // namespace detail
}  // namespace ovra
