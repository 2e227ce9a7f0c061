// UTF-8 conversions that never fail on bad input, for texts that must get out whatever
// they hold: exception texts, system error texts and log lines. Shorthands for the
// replacing policies of the UTF-8 codec in encoding.h.
//
//   void Convert(const std::wstring& w, const char* s) {
//       std::string bytes = ovra::detail::EncodeUtf8Replacing(w.data(), w.size(), '?');
//       std::wstring text = ovra::detail::DecodeUtf8Replacing(s, std::strlen(s));
//   }
#pragma once

#include <cstddef>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// Surrogates, negative values and values above U+10FFFF have no UTF-8 form: each becomes
// `replacement`. U+FEFF is dropped.
std::string EncodeUtf8Replacing(const wchar_t* text, std::size_t size, char replacement);
// Each rejected sequence (overlong forms, surrogates, values above U+10FFFF, stray or
// missing continuation bytes) becomes U+FFFD; decoding resumes after its first byte.
std::wstring DecodeUtf8Replacing(const char* text, std::size_t size);

}  // namespace ovra::detail
