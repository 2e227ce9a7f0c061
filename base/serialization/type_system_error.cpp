/*
 * Logs and throws the type-system error. The specific functions supply a pattern, the format
 * overloads fill it, and ThrowTypeSystemError does the logging and the throw, so one failure gives
 * one ErrorMsg call.
 */
#include "base/serialization/type_system_error.h"

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra::detail {

void ThrowTypeSystemError(const std::wstring& message) {
    ErrorMsg(message);
    throw RPCTypeSystemException(-1, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

void ThrowTypeSystemErrorFormat(const wchar_t* pattern, const std::wstring& first) {
    ThrowTypeSystemError(Format(pattern, first));
}

void ThrowTypeSystemErrorFormat(const wchar_t* pattern, const std::wstring& first,
                                const std::wstring& second, const std::wstring& third) {
    ThrowTypeSystemError(Format(pattern, first, second, third));
}

void ThrowFlagCountMismatch(const std::wstring& fieldName) {
    ThrowTypeSystemErrorFormat(L"Несоответствие количества флагов формату поля %1%", fieldName);
}

void ThrowInvalidFlagValue(const std::wstring& value, const std::wstring& flagName,
                           const std::wstring& fieldName) {
    // The arguments follow the pattern's numbering: value, flag, field. As they share one type, a
    // swapped pair would compile and only garble the message.
    ThrowTypeSystemErrorFormat(L"Недопустимое значение %1% флага %2% в поле %3%", value, flagName,
                               fieldName);
}

}  // namespace ovra::detail
