// Range-checked conversions between the number types of fields, beside the integer ones of
// destringify.h. Each answers the converted value or throws a plain ovra::Exception
// "Выход за пределы допустимых значений!" (code -1, nothing logged): no conversion wraps or
// loses precision silently.
//
//   ovra::detail::CheckedNarrow<short>(2.9);     // 2
//   ovra::detail::CheckedNarrow<double>(1L << 53);  // throws: not exact
//
//  double to short, int: the value truncated toward zero lies strictly between the
//  target's smallest and largest value (-32767 to 32766, -2147483647 to 2147483646);
//  double to long: the truncated value lies strictly inside the 64-bit range; NaN fails;
//  long to double: less than 2^53 - 1 in magnitude; long to float: at most 2^24 - 1;
//  double to float: at most the largest finite float in magnitude; NaN fails.
#pragma once

#include "base/text/destringify.h"

namespace ovra::detail {

template <>
short CheckedNarrow<short, double>(double value);
template <>
int CheckedNarrow<int, double>(double value);
template <>
long CheckedNarrow<long, double>(double value);
template <>
double CheckedNarrow<double, long>(long value);
template <>
float CheckedNarrow<float, long>(long value);
template <>
float CheckedNarrow<float, double>(double value);

}  // namespace ovra::detail
