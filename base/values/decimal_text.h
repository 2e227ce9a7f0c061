// Text around ovra::Decimal: the tests whether a text is decimal text, the precision a
// text suggests, and the stream operators of numbers and of arrays of optional numbers.
//
//   ovra::Decimal d(ovra::Decimal::DecimalPrecision(-1));
//   if (ovra::IsDecimal(std::wstring(L"-,5"), &d)) { /* d is -0.5 */ }
//   ovra::GetPrecisionFromString(std::wstring(L"1.500"), false);   // 3
#pragma once

#include <iosfwd>
#include <string>

#include "base/text/opt_array.h"
#include "base/text/string_view.h"
#include "base/values/decimal.h"

namespace ovra {

// Whether the text is decimal text (Decimal::From's grammar); when it is and `out` is not
// null the text is assigned to *out, keeping its fixed precision. Never throws on bad text.
bool IsDecimal(const StringView& text, Decimal* out = nullptr);
bool IsDecimal(const BinaryStringView& text, Decimal* out = nullptr);
bool IsDecimal(const std::wstring& text, Decimal* out = nullptr);
bool IsDecimal(const std::string& text, Decimal* out = nullptr);

// The precision a text suggests: the characters after the first "." (or ",") counted, 2
// when fewer than 3 or none, at most 1024; with ignoreTrailingZeros trailing "0"s do not
// count.
int GetPrecisionFromString(const StringView& text, bool ignoreTrailingZeros);
int GetPrecisionFromString(const BinaryStringView& text, bool ignoreTrailingZeros);
int GetPrecisionFromString(const std::wstring& text, bool ignoreTrailingZeros);
int GetPrecisionFromString(const std::string& text, bool ignoreTrailingZeros);

// Sets every present element to the precision (at most 1024; -1 does nothing, below -1
// releases the fixed precisions without dropping digits).
void SetArrayDecimalPrecision(OptArray<Decimal>& array, int precision);

// The plain text as bytes.
std::ostream& operator<<(std::ostream& out, const Decimal& value);
// One blank-delimited word assigned as by From (bad text throws; the number is kept).
std::wistream& operator>>(std::wistream& in, Decimal& value);
// As the wide operator, the bytes read as ASCII.
std::istream& operator>>(std::istream& in, Decimal& value);

// Elements' texts separated by ",", "null" for an absent one.
std::ostream& operator<<(std::ostream& out, const OptArray<Decimal>& array);
// One word read as such a list, elements at fixed precision 2; failures are DeStringifyError
// and leave the array as it was.
std::istream& operator>>(std::istream& in, OptArray<Decimal>& array);
std::wistream& operator>>(std::wistream& in, OptArray<Decimal>& array);

namespace detail {

template <>
void WriteOptArray(const Allocator<wchar_t>& out, const OptArray<Decimal>& array);
template <>
OptArray<Decimal> ReadOptArray(const StringView& text);

}  // namespace detail
}  // namespace ovra
