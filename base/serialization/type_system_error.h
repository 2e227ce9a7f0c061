// ovra::RPCTypeSystemException, the error of values and types that have no form in the
// object format, and the functions that log and raise it.
//
//   ovra::detail::ThrowFlagCountMismatch(L"Права");   // the flags field's name
#pragma once

#include <string>

#include "base/text/exception.h"

namespace ovra {

class RPCTypeSystemException : public Exception {
    OVRA_EXCEPTION_CLASS(RPCTypeSystemException, Exception)
};

namespace detail {

// Logs the message, then throws RPCTypeSystemException(-1, message,
// rk(INTERNAL_SERVER_ERROR_MSG)).
[[noreturn]] void ThrowTypeSystemError(const std::wstring& message);
// The pattern's "%1%".."%3%" filled with the texts, then as ThrowTypeSystemError.
[[noreturn]] void ThrowTypeSystemErrorFormat(const wchar_t* pattern, const std::wstring& first);
[[noreturn]] void ThrowTypeSystemErrorFormat(const wchar_t* pattern, const std::wstring& first,
                                             const std::wstring& second, const std::wstring& third);
// "Несоответствие количества флагов формату поля <field>".
[[noreturn]] void ThrowFlagCountMismatch(const std::wstring& fieldName);
// "Недопустимое значение <value> флага <flag> в поле <field>".
[[noreturn]] void ThrowInvalidFlagValue(const std::wstring& value, const std::wstring& flagName,
                                        const std::wstring& fieldName);

}  // namespace detail
}  // namespace ovra
