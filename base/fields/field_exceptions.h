// The error classes of the record model (fields, field values, field formats, records,
// record formats, record sets) and the functions that raise them.
//
//   try {
//       ovra::detail::ThrowError<ovra::FieldNotWritableException>(
//           L"Запрещена запись данных в поле!");
//   } catch (const ovra::FieldLogicException& e) {
//       // code -1, the internal-error user message
//   }
//
// Every raise writes the message to the error log first, then throws the class with code -1
// (unless the base form is given another), the message and rk(INTERNAL_SERVER_ERROR_MSG) as
// user message. The family classes keep the class signature of ovra::Exception: they are
// told apart only by catching the class. BlobException and DBIException are exported for
// other programs and carry a signature of their own.
#pragma once

#include <string>

#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/string_view.h"

namespace ovra {

// The base of the family; never thrown by itself.
class FieldLogicException : public Exception {
public:
    FieldLogicException(int code, const std::wstring& message, const std::wstring& user_message)
        : Exception(code, message, user_message) {}
};

#define OVRA_FIELD_LOGIC_EXCEPTION(Name)                                              \
    class Name : public FieldLogicException {                                         \
    public:                                                                           \
        Name(int code, const std::wstring& message, const std::wstring& user_message) \
            : FieldLogicException(code, message, user_message) {}                     \
    };

// A field or field format used before it was given its value object or data.
OVRA_FIELD_LOGIC_EXCEPTION(InterfaceNotInitializedException)
// Sharing an object whose data may only be cloned.
OVRA_FIELD_LOGIC_EXCEPTION(InterfaceNoncopiableException)
// A field of another type than the operation needs.
OVRA_FIELD_LOGIC_EXCEPTION(FieldTypeMismatchException)
// Null given to a value that may not be null.
OVRA_FIELD_LOGIC_EXCEPTION(FieldNotNullableException)
// Reading a value that is null or not set.
OVRA_FIELD_LOGIC_EXCEPTION(FieldReadNullException)
// A field type number without a value object, or a value the field's type does not take.
OVRA_FIELD_LOGIC_EXCEPTION(InvalidFieldTypeException)
OVRA_FIELD_LOGIC_EXCEPTION(UnexpectedNullArgumentException)
// A value that cannot be converted to the field's type.
OVRA_FIELD_LOGIC_EXCEPTION(InvalidCastFieldException)
OVRA_FIELD_LOGIC_EXCEPTION(FieldUndefinedException)
// A write to a read-only value.
OVRA_FIELD_LOGIC_EXCEPTION(FieldNotWritableException)
// A value object that has been destroyed.
OVRA_FIELD_LOGIC_EXCEPTION(FieldDataInvalidException)
OVRA_FIELD_LOGIC_EXCEPTION(FieldFormatInvalidTypeException)
OVRA_FIELD_LOGIC_EXCEPTION(RecordMustOwnFormatException)
OVRA_FIELD_LOGIC_EXCEPTION(FieldNameNotFoundException)
OVRA_FIELD_LOGIC_EXCEPTION(ValueIsOutOfRangeException)

#undef OVRA_FIELD_LOGIC_EXCEPTION

class BlobException : public Exception {
    OVRA_EXCEPTION_CLASS(BlobException, Exception)
};

class DBIException : public Exception {
    OVRA_EXCEPTION_CLASS(DBIException, Exception)
};

namespace detail {

// Logs the message, then throws E(code, message, rk(INTERNAL_SERVER_ERROR_MSG)). Instances
// exist for the fifteen family classes.
template <class E>
[[noreturn]] void ThrowError(int code, StringView message);
template <class E>
[[noreturn]] void ThrowError(int code, const std::wstring& message);

// The base form with code -1.
template <class E>
[[noreturn]] void ThrowError(const wchar_t* message) {
    ThrowError<E>(-1, StringView(message));
}

template <class... Args>
inline constexpr bool IsTwoTexts = false;
template <>
inline constexpr bool IsTwoTexts<std::wstring, std::wstring> = true;

// Fills the pattern's "%1%", "%2%"... with the arguments (texts, type names, unsigned
// numbers), then raises with code -1. A formatting failure leaves before anything is logged.
template <class E, class First, class... Rest>
requires(!IsTwoTexts<First, Rest...>)
    [[noreturn]] void ThrowError(const wchar_t* pattern, const First& first, const Rest&... rest) {
    const std::wstring message = Format(StringView(pattern), first, rest...);
    ThrowError<E>(-1, message);
}

// Replaces the text with the text wrapped in the current action trace and logs it.
void TraceAndLogErrorMessage(std::wstring& message);

// As ThrowError, but the message is wrapped in the current action trace before it is
// logged, and the thrown error carries the wrapped text.
template <class E>
[[noreturn]] void ThrowTracedFieldError(const wchar_t* message);

// The pattern form of two texts also exists for ovra::Exception (error_log.h); these
// specialisations send the family's calls of that shape to the family's raising function.
#define OVRA_FIELD_THROW_ERROR_TWO_TEXTS(E)                                                   \
    template <>                                                                               \
    [[noreturn]] inline void ThrowError<E>(const wchar_t* pattern, const std::wstring& first, \
                                           const std::wstring& second) {                      \
        const std::wstring message = Format(StringView(pattern), first, second);              \
        ThrowError<E>(-1, message);                                                           \
    }

OVRA_FIELD_THROW_ERROR_TWO_TEXTS(InterfaceNotInitializedException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(InterfaceNoncopiableException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldTypeMismatchException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldNotNullableException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldReadNullException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(InvalidFieldTypeException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(UnexpectedNullArgumentException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(InvalidCastFieldException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldUndefinedException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldNotWritableException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldDataInvalidException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldFormatInvalidTypeException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(RecordMustOwnFormatException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(FieldNameNotFoundException)
OVRA_FIELD_THROW_ERROR_TWO_TEXTS(ValueIsOutOfRangeException)

#undef OVRA_FIELD_THROW_ERROR_TWO_TEXTS

}  // namespace detail
}  // namespace ovra
