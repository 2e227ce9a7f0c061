// Widening of byte text taken as ASCII, for byte texts that must enter wide messages
// whatever they hold (error texts quoting a byte source).
//
//   std::wstring w = ovra::detail::DecodeAsciiReplacing("a\xff", 2);   // L"a\uFFFD"
#pragma once

#include <cstdint>
#include <string>

namespace ovra::detail {

// Each byte above 127 becomes U+FFFD; every other byte keeps its value.
inline std::wstring DecodeAsciiReplacing(const char* text, uint64_t size) {
    std::wstring result(size, L'\0');
    for (uint64_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        result[i] = byte > 127 ? L'\uFFFD' : static_cast<wchar_t>(byte);
    }
    return result;
}

}  // namespace ovra::detail
