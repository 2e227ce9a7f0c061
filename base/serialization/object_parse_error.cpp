/*
 * Each helper ends in the overload taking a code, which logs the message before throwing, so the
 * log entry exists even if a caller swallows the exception.
 */
#include "base/serialization/object_parse_error.h"

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra::detail {

void ThrowObjectParseError(const wchar_t* message) {
    ThrowObjectParseError(-1, StringView(message));
}

void ThrowObjectParseError(int code, StringView message) {
    std::wstring text = message.to_string();
    ErrorMsg(text);
    // The detailed text is the error message, while the user message stays the general one.
    throw RPCObjectParseException(code, text, rk(INTERNAL_SERVER_ERROR_MSG));
}

void ThrowObjectParseErrorWithArg(StringView pattern, const std::wstring& arg) {
    ThrowObjectParseError(-1, StringView(Format(pattern, arg)));
}

void ThrowObjectParseErrorWithType(StringView pattern, const FieldType& type) {
    ThrowObjectParseErrorWithArg(pattern, std::to_wstring(static_cast<int>(type)));
}

}  // namespace ovra::detail
