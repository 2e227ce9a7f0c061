/*
 * Raises the errors of the record model: each raising function writes the message to the error log
 * and then throws the class with the internal-error user message. The header's code -1 and pattern
 * forms end in the coded overloads here. The traced form wraps its text first, so the log and the
 * error carry the same words.
 */
#include "base/fields/field_exceptions.h"

#include "base/text/trace.h"
#include "base/text/translation.h"

namespace ovra::detail {

template <class E>
void ThrowError(int code, StringView message) {
    // Copied by length, so the view need not end in a terminator.
    ThrowError<E>(code, std::wstring(message.data(), message.size()));
}

template <class E>
void ThrowError(int code, const std::wstring& message) {
    // Logged before the error is built, so the record stays even when building it fails.
    ErrorMsg(message);
    throw E(code, message, rk(StringView(INTERNAL_SERVER_ERROR_MSG)));
}

void TraceAndLogErrorMessage(std::wstring& message) {
    message = trace_utils::BuildTraceErrorMessage(message);
    ErrorMsg(message);
}

template <class E>
void ThrowTracedFieldError(const wchar_t* message) {
    std::wstring traced(message);
    // Rewrites the text in place, so it has to run before the throw that copies it.
    TraceAndLogErrorMessage(traced);
    throw E(-1, traced, rk(StringView(INTERNAL_SERVER_ERROR_MSG)));
}

#define OVRA_FIELD_THROW_ERROR_INSTANCES(E)                             \
    template void ThrowError<E>(int code, StringView message);          \
    template void ThrowError<E>(int code, const std::wstring& message); \
    template void ThrowTracedFieldError<E>(const wchar_t* message);

// The header only declares these templates, so a family class without a line here compiles where
// it is raised but fails to link.
OVRA_FIELD_THROW_ERROR_INSTANCES(InterfaceNotInitializedException)
OVRA_FIELD_THROW_ERROR_INSTANCES(InterfaceNoncopiableException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldTypeMismatchException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldNotNullableException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldReadNullException)
OVRA_FIELD_THROW_ERROR_INSTANCES(InvalidFieldTypeException)
OVRA_FIELD_THROW_ERROR_INSTANCES(UnexpectedNullArgumentException)
OVRA_FIELD_THROW_ERROR_INSTANCES(InvalidCastFieldException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldUndefinedException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldNotWritableException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldDataInvalidException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldFormatInvalidTypeException)
OVRA_FIELD_THROW_ERROR_INSTANCES(RecordMustOwnFormatException)
OVRA_FIELD_THROW_ERROR_INSTANCES(FieldNameNotFoundException)
OVRA_FIELD_THROW_ERROR_INSTANCES(ValueIsOutOfRangeException)

}  // namespace ovra::detail
