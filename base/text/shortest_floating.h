// The shortest decimal text of a floating-point number that reads back as the same number,
// for the JSON writers: 0.1 stays "0.1" where 17 digits would give 0.10000000000000001, and
// 0.30000000000000004 keeps every digit where 15 would give 0.3, another number.
//
//   char text[ovra::detail::kShortestFloatingMax];
//   const auto n = ovra::detail::WriteShortestFloating(text, 0.30000000000000004, 15);
//   // std::string(text, n) == "0.30000000000000004"
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// Room that WriteShortestFloating needs; its longest text, 24 characters, is a sign, 17
// digits, a point and an exponent of a sign and three digits.
inline constexpr uint64_t kShortestFloatingMax = 32;

// Writes the finite `value` at `out` as the fewest significant digits that read back as the
// same value of its own type (a float read as a float), as std::to_chars chooses them, and
// returns the number of characters written. They are laid out as "%.<layout>g" lays out a
// number: positional when the decimal exponent X of the first digit lies in -4 <= X < layout,
// otherwise d.ddde+XX with at least two exponent digits; so a number that `layout` digits
// carry is written as "%.<layout>g" writes it (a subnormal one with fewer digits where those
// suffice), and one that needs more keeps them. The point is a full stop in every locale.
// Not for infinities and NaN. C: char or wchar_t.
template <class C>
uint64_t WriteShortestFloating(C* out, double value, int layout);
template <class C>
uint64_t WriteShortestFloating(C* out, float value, int layout);

// The text of a finite double where a reader tells floating-point numbers from integers by
// their form (JSON): WriteShortestFloating's with layout 15, then ".0" after a whole number
// below 1e15 in magnitude. 3.0 gives "3.0", -0.0 "-0.0", 1e15 "1e+15", 0.1 "0.1". At most
// kShortestFloatingMax characters.
template <class C>
uint64_t WriteShortestFloatingPoint(C* out, double value);

}  // namespace ovra::detail
