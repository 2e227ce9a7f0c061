// ovra::RPCObjectParseException, the error of malformed object input, and the function
// through which every reader of object trees reports it.
//
//   #include "base/serialization/object_reader.h"
//   void Check(const std::unique_ptr<ovra::IObjectReader>& member) {
//       if (!member) ovra::detail::ThrowObjectParseError(L"Отсутствует обязательный элемент");
//   }
#pragma once

#include <string>

#include "base/fields/field_type.h"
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
// "%1%" of the pattern filled with the text, then as ThrowObjectParseError (code -1).
[[noreturn]] void ThrowObjectParseErrorWithArg(StringView pattern, const std::wstring& arg);
// "%1%" of the pattern filled with the field type's number, then as ThrowObjectParseError.
[[noreturn]] void ThrowObjectParseErrorWithType(StringView pattern, const FieldType& type);

}  // namespace detail
}  // namespace ovra
