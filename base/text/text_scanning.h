// Small scanners and escape converters of the JSON-style text readers and writers: skipping
// white space, finding the end of a number and the closing quote of a string, resolving
// and producing backslash escapes, "\u" escapes of single characters, a keyword test, a fast
// digit reader, a fixed timestamp text, and UTF-8 output of wide text to byte streams.
//
//   void ReadString(const std::wstring& text) {
//       auto p = ovra::str_utils::SkipWhiteSpaces(text, 0);        // npos: nothing but spaces
//       auto q = ovra::str_utils::FindClosingQuote(text, p);       // the quote closing text[p]
//       std::wstring s = ovra::str_utils::UnescapeSequence(text.substr(p + 1, q - p - 1));
//   }
//
//   void Escape(wchar_t c, std::wstring& out) {
//       auto writer = [&](const wchar_t* part, unsigned long size) { out.append(part, size); };
//       std::array<wchar_t, 8> digits;
//       int n = ovra::str_utils::EncodeChar(c, digits);                 // 4, or 8 for a pair
//       ovra::str_utils::WriteEncodedChar(writer, n, digits, L"\\u", L"");
//   }
//
// Positions are character indexes; npos is the value with all bits set. Nothing here keeps
// state: every function may run on any thread.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "base/text/string_view.h"

namespace boost::posix_time {
class ptime;
}  // namespace boost::posix_time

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

// True for an empty text and one made only of spaces (IsWhiteSpace).
bool IsStringWhitespace(const std::wstring& text);

// The C-style escaped form of value-to-text (stringify.h, detail::kEscapeC): quote,
// backslash and the control characters \b \t \n \f \r \0 \a \v escaped.
std::wstring EscapeSequence(const std::wstring& text);
std::string EscapeSequence(const std::string& text);

// The upper-case hexadecimal digits of the character's UTF-16 form: four of its low 16 bits
// (returns 4), or, for U+10000..U+10FFFF, four of the high surrogate then four of the low
// one (returns 8).
int EncodeChar(wchar_t c, std::array<wchar_t, 8>& digits);

// Calls `writer` with the prefix, the first four digits and the suffix (when not empty), and
// with the same for the last four digits when `count` is 8. With the prefix "\u" and no
// suffix, a supplementary character becomes two JSON escapes.
void WriteEncodedChar(const std::function<void(const wchar_t*, unsigned long)>& writer,
                      unsigned long count, const std::array<wchar_t, 8>& digits,
                      StringView&& prefix, StringView&& suffix);

// Whether the text equals one of `count` NUL-terminated words. Without `case_sensitive` only
// the ASCII letters are folded.
bool IsKeyWord(StringView text, const wchar_t** words, unsigned long count, bool case_sensitive);

// The decimal digits 0-9 that start at `pos`, as a number wrapping modulo 2^32, with their
// count in `len`; -1 and `len` 0 when no digit stands there.
int FastGetPositiveIntFormStr(const std::wstring& text, unsigned long pos, unsigned long& len);

// "YYYY-MM-DD HH:MM:SS.ffffff" (at least four year digits); the special time values are
// written as "not-a-date-time", "+infinity" and "-infinity".
void PushTimeInStrStream(std::wstringstream& stream, boost::posix_time::ptime time);

}  // namespace ovra::str_utils

namespace ovra {

// Writes the text to the byte stream as UTF-8, each character without a UTF-8 form
// (surrogates, values outside Unicode) as "?". Returns the stream.
std::ostream& EncFunction(std::ostream& stream, const StringView& text);
std::ostream& EncFunction(std::ostream& stream, const std::wstring& text);
std::ostream& EncFunction(std::ostream& stream, const wchar_t* text);
std::ostream& EncFunction(std::ostream& stream, wchar_t c);

}  // namespace ovra
