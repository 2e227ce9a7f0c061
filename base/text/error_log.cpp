/*
 * Turns messages into log records and, in the throwing functions, raises an Exception once the
 * record has been submitted. Errors in every accepted string form converge on one StringView
 * function that fills the record, while warnings build their own. The errno functions append the
 * system's text to the message first. The internal-error functions funnel into a single
 * log-then-throw step, so a failure is on record even if a caller swallows the exception.
 */
#include "base/text/error_log.h"

#include <cerrno>
#include <cstring>

#include "base/log/log_record.h"
#include "base/text/alarm_list.h"
#include "base/text/error_raisers.h"
#include "base/text/exception.h"
#include "base/text/trace.h"
#include "base/text/translation.h"
#include "base/text/utf8.h"

namespace ovra {

const std::wstring INTERNAL_SERVER_ERROR_MSG =
    L"An internal server error occurred.\nPlease try again later.";

// A fatal message is reported to the alarm list before its record is submitted. Since the function
// is noexcept, an exception escaping from any step here would end the process through
// std::terminate.
void WriteErrorMsgToLog(StringView message, StringView user_message, bool fatal) noexcept {
    auto record = log::LogRecord::Create(logging::LogLevel::Minimal, message);
    record.SetMessageType(log::MessageType::Error);
    record.SetUserMessage(user_message);
    if (fatal) {
        AlarmList::Instance().Report(message);
        record.SetFatalError();
    }
    log::Submit(std::move(record));
}

void WriteErrorMsgToLog(const std::wstring& message, const std::wstring& user_message,
                        bool fatal) noexcept {
    // The explicit StringView conversions select the overload above; passing the strings unchanged
    // would make this function call itself.
    WriteErrorMsgToLog(StringView(message), StringView(user_message), fatal);
}

void WriteErrorMsgToLog(const wchar_t* message, const wchar_t* user_message, bool fatal) noexcept {
    WriteErrorMsgToLog(StringView(message), StringView(user_message), fatal);
}

void ErrorMsg(StringView message) noexcept { WriteErrorMsgToLog(message, StringView(), false); }
void ErrorMsg(const std::wstring& message) noexcept { ErrorMsg(StringView(message)); }
void ErrorMsg(const wchar_t* message) noexcept { ErrorMsg(StringView(message)); }

void ErrorUserMsg(const std::wstring& message, const std::wstring& user_message) noexcept {
    WriteErrorMsgToLog(message, user_message, false);
}

void FatalErrorMsg(StringView message) noexcept { WriteErrorMsgToLog(message, StringView(), true); }
void FatalErrorMsg(const std::wstring& message) noexcept { FatalErrorMsg(StringView(message)); }
void FatalErrorMsg(const wchar_t* message) noexcept { FatalErrorMsg(StringView(message)); }

void WarningMsg(StringView message) noexcept {
    auto record = log::LogRecord::Create(logging::LogLevel::Minimal, message);
    record.SetMessageType(log::MessageType::Warning);
    log::Submit(std::move(record));
}
void WarningMsg(const std::wstring& message) noexcept { WarningMsg(StringView(message)); }
void WarningMsg(const wchar_t* message) noexcept { WarningMsg(StringView(message)); }

namespace {

std::wstring SysErrorText(int error) {
    // Zero means no error, so nothing is appended, rather than strerror's text for success.
    if (error == 0) return {};
    const char* text = std::strerror(error);
    // Decoding at once into an owned string matters because a later strerror call may overwrite
    // the buffer.
    return detail::DecodeUtf8Replacing(text, std::strlen(text));
}

}  // namespace

std::wstring GetSysErrorMsg() { return SysErrorText(errno); }

void SysErrorMsg(const std::wstring& message) {
    // errno is saved first because the allocation and logging below may change it. With ENOENT and
    // "open failed: ", the record typically reads "open failed: No such file or directory".
    const int error = errno;
    WriteErrorMsgToLog(message + SysErrorText(error), std::wstring(), false);
}

void SysError(const std::wstring& message) {
    const int error = errno;
    const std::wstring full = message + SysErrorText(error);
    WriteErrorMsgToLog(full, std::wstring(), false);
    throw Exception(-1, full);
}

void SysError(const std::wstring& message, const std::wstring& user_message) {
    const int error = errno;
    const std::wstring full = message + SysErrorText(error);
    WriteErrorMsgToLog(full, std::wstring(), false);
    // The user message travels only in the exception; the record above was written with an empty
    // one.
    throw Exception(-1, full, user_message);
}

namespace detail {

void WriteExceptionErrorMessage(const char* message) noexcept {
    // A null message gets length 0, which keeps strlen from reading through a null pointer.
    const std::wstring text = DecodeUtf8Replacing(message, message ? std::strlen(message) : 0);
    WriteErrorMsgToLog(StringView(text), StringView(), false);
}

void ThrowLoggedError(const std::wstring& message, const std::wstring& user_message, int code) {
    ErrorMsg(message);
    throw Exception(code, message, user_message);
}

void ThrowWarningError(const std::wstring& message, int code) {
    WarningMsg(message);
    // The user text is passed through rk at each throw, not once at start-up.
    throw Exception(code, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

void ThrowInternalError(int code, StringView message) {
    // The view is copied into an owned string here, so the exception does not depend on the
    // caller's buffer.
    ThrowLoggedError(message.to_string(), rk(INTERNAL_SERVER_ERROR_MSG), code);
}

void ThrowInternalError(const wchar_t* message) { ThrowInternalError(-1, StringView(message)); }
void ThrowInternalError(StringView message) { ThrowInternalError(-1, message); }
void ThrowInternalError(const std::wstring& message) {
    ThrowInternalError(-1, StringView(message));
}
void ThrowInternalError(const std::wstring& message, int code) {
    ThrowInternalError(code, StringView(message));
}

void ThrowTracedError(int code, std::wstring& message) {
    // The caller's string is overwritten before the throw, so a handler that can still see it
    // finds the decorated text.
    message = trace_utils::BuildTraceErrorMessage(message);
    ThrowInternalError(code, StringView(message));
}

void ThrowErrorFormatCode(int code, const StringView& pattern, const std::wstring& first,
                          const std::wstring& second) {
    // The formatted temporary lives until the throw leaves this expression, so the view stays
    // valid while it is logged and copied. For example, "%1% in %2%" with "x" and "y" gives "x in
    // y".
    ThrowInternalError(code, StringView(Format(pattern, first, second)));
}

template <>
void ThrowErrorFormat<Exception>(const StringView& pattern, const std::wstring& first,
                                 const std::wstring& second) {
    ThrowErrorFormatCode(-1, pattern, first, second);
}

void ThrowErrorWithTexts(const wchar_t* pattern, const std::wstring& first,
                         const std::wstring& second) {
    ThrowErrorFormat<Exception>(StringView(pattern), first, second);
}

template <>
void ThrowError<Exception>(const wchar_t* format, const std::wstring& first,
                           const std::wstring& second) {
    ThrowErrorWithTexts(format, first, second);
}

}  // namespace detail
}  // namespace ovra
