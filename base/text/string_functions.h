// Whole-string helpers over wide text: case conversion, surrounding double quotes, reading a
// byte stream whole, and a bit mask.
//
//   void Read(std::istream& file) {
//       std::wstring up = ovra::ToUpper(ovra::StringView(L"ёлка"));     // L"ЁЛКА"
//       std::wstring q = ovra::EnsureQuotes(ovra::StringView(L"abc"));   // L"\"abc\""
//       std::string all;
//       ovra::ReadAllFromStreamIntoString(file, all);
//   }
//
// Case mapping is the single-character mapping of the Russian locale (char_class.h).
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

void ToLower(std::wstring& s);
void ToUpper(std::wstring& s);
std::wstring ToLowerCopy(std::wstring s);
std::wstring ToUpperCopy(std::wstring s);
std::wstring ToLower(StringView s);
std::wstring ToUpper(StringView s);

// Without the surrounding double quotes when the text is longer than one character and both
// its first and last characters are '"'; otherwise the text unchanged. The view form returns
// a view into its argument.
std::wstring RemoveQuotes(const std::wstring& text);
StringView RemoveQuotes(StringView text);

// The text between double quotes, adding only the ones missing: an empty text gives "\"\"",
// a text that already begins (ends) with '"' gets no opening (closing) quote.
std::wstring EnsureQuotes(StringView text);
std::wstring EnsureQuotes(const std::wstring& text);

// Replaces `out` with the rest of the stream, read in blocks of 4096 bytes until a read
// delivers nothing, then clears the stream's state flags. Returns `in`.
std::istream& ReadAllFromStreamIntoString(std::istream& in, std::string& out);

// The mask with only bit n set; n is 0 to 31.
constexpr uint32_t b2m(unsigned long n) { return uint32_t{1} << n; }

}  // namespace ovra
