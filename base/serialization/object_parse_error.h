// ovra::RPCObjectParseException, the error of malformed object input, and the function
// through which every reader of object trees reports it.
//
//   if (!member) ovra::detail::ThrowObjectParseError(L"Отсутствует обязательный элемент");
#pragma once

#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

class RPCObjectParseException : public Exception {
    OVRA_EXCEPTION_CLASS(RPCObjectParseException, Exception)
};

namespace detail {

// Logs the message, then throws RPCObjectParseException(code, message,
// rk(INTERNAL_SERVER_ERROR_MSG)); the first form uses code -1.
[[noreturn]] void ThrowObjectParseError(const wchar_t* message);
[[noreturn]] void ThrowObjectParseError(int code, StringView message);

}  // namespace detail
}  // namespace ovra
