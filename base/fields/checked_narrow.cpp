/*
 * Each specialization either returns the converted number or leaves through ThrowOutOfRange before
 * the cast. Conversions from double to integers share one template that truncates first and tests
 * afterwards; the others compare the source with a fixed limit.
 */
#include "base/fields/checked_narrow.h"

#include <cmath>
#include <limits>

namespace ovra::detail {
namespace {

// The truncated value when it lies strictly between the target's limits.
template <class T>
T TruncatedInside(double value) {
    if (std::isnan(value)) ThrowOutOfRange();
    // Truncating before the range test lets 32766.9 pass for short as 32766, while 32767.0 equals
    // the limit and throws.
    const double truncated = std::trunc(value);
    // Both limits as doubles: for long the upper one rounds up to 2^63, which is outside.
    if (!(truncated > static_cast<double>(std::numeric_limits<T>::min()) &&
          truncated < static_cast<double>(std::numeric_limits<T>::max())))
        ThrowOutOfRange();
    return static_cast<T>(truncated);
}

}  // namespace

template <>
short CheckedNarrow<short, double>(double value) {
    return TruncatedInside<short>(value);
}

template <>
int CheckedNarrow<int, double>(double value) {
    return TruncatedInside<int>(value);
}

template <>
long CheckedNarrow<long, double>(double value) {
    return TruncatedInside<long>(value);
}

template <>
double CheckedNarrow<double, long>(long value) {
    constexpr long kExact = (1L << 53) - 1;
    // Both ends are exclusive: 9007199254740990 passes and 9007199254740991 throws.
    if (value <= -kExact || value >= kExact) ThrowOutOfRange();
    return static_cast<double>(value);
}

template <>
float CheckedNarrow<float, long>(long value) {
    constexpr long kExact = (1L << 24) - 1;
    if (value < -kExact || value > kExact) ThrowOutOfRange();
    return static_cast<float>(value);
}

template <>
float CheckedNarrow<float, double>(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Written as a negated range so that NaN, which fails both comparisons, also throws.
    if (!(value >= -kLargest && value <= kLargest)) ThrowOutOfRange();
    return static_cast<float>(value);
}

}  // namespace ovra::detail
