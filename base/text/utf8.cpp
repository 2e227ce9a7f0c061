/*
 * Implements two UTF-8 conversions on the encoding templates: encoding passes the caller's
 * replacement character as a policy, decoding delegates to DecodeExceptionMessage.
 */
#include "base/text/utf8.h"

#include "base/text/encoding.h"

namespace ovra::detail {

std::string EncodeUtf8Replacing(const wchar_t* text, std::size_t size, char replacement) {
    return EncodeString<Encoding::UTF8>(text, size, BaseReplacePolicy<char>(replacement));
}

std::wstring DecodeUtf8Replacing(const char* text, std::size_t size) {
    return DecodeExceptionMessage(BinaryStringView(text, size));
}

}  // namespace ovra::detail
