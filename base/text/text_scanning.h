// Small scanners of the JSON-style text readers: skipping white space, finding the end of a
// number and the closing quote of a string, and resolving backslash escapes.
//
//   auto p = ovra::str_utils::SkipWhiteSpaces(text, 0);        // npos: nothing but spaces
//   auto q = ovra::str_utils::FindClosingQuote(text, p);       // the quote closing text[p]
//   std::wstring s = ovra::str_utils::UnescapeSequence(text.substr(p + 1, q - p - 1));
//
// Positions are character indexes; npos is the value with all bits set.
#pragma once

#include <string>

#include "base/text/string_view.h"

namespace ovra::str_utils {

inline constexpr unsigned long npos = ~0ul;

// A space by ovra::is_space (the calling thread's locale for characters above ASCII).
bool IsWhiteSpace(wchar_t c);

// The first position at or after `pos` whose character is not a space; npos when `pos` is at
// or past the end or only spaces remain.
unsigned long SkipWhiteSpaces(StringView text, unsigned long pos);
unsigned long SkipWhiteSpaces(const std::wstring& text, unsigned long pos);

// True for a decimal digit and for "+", "-", ".", "e" and "E".
bool IsDecimalNumber(wchar_t c);

// The first position at or after `pos` whose character fails IsDecimalNumber; npos when `pos`
// is at or past the end or the number characters run to the end. No syntax is checked.
unsigned long EndOfDecimalNumber(StringView text, unsigned long pos);
unsigned long EndOfDecimalNumber(const std::wstring& text, unsigned long pos);

// `pos` is an opening double quote: the position of the first double quote after it that no
// backslash hides (a backslash hides the character after it); npos when the text ends first.
unsigned long FindClosingQuote(StringView text, unsigned long pos);
unsigned long FindClosingQuote(const std::wstring& text, unsigned long pos);

// The text with backslash escapes resolved: \" \\ \/ \a \b \f \n \r \t \v, and \u with four
// hexadecimal digits (a high surrogate must be followed by the escape of a low one; the pair
// gives one character). Any other escaped character keeps its backslash; a backslash at the
// very end is dropped. A malformed \u escape is logged and throws ovra::Exception (code -1,
// the translated internal-error user message).
std::wstring UnescapeSequence(StringView text);
std::wstring UnescapeSequence(const std::wstring& text);

}  // namespace ovra::str_utils
