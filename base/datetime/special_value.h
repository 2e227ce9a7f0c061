// The three special values shared by every date and time type (not-a-date-time, +infinity,
// -infinity) and the arithmetic that carries them through additions and subtractions.
//
//   int64_t ticks = 5000000;                                                       // 5 s
//   int64_t t = ovra::detail::SpecialAdd(ticks, ovra::detail::kPosInfinityTicks);  // +infinity
//
// Tick counts (microseconds) are signed 64-bit; day numbers of a Date are unsigned 32-bit.
// Day counts of deltas use the 64-bit tick specials.
#pragma once

#include <cstdint>
#include <limits>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

inline constexpr int64_t kNotADateTimeTicks = std::numeric_limits<int64_t>::max() - 1;
inline constexpr int64_t kPosInfinityTicks = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kNegInfinityTicks = std::numeric_limits<int64_t>::min();

inline constexpr uint32_t kNotADateDay = 0xFFFFFFFEu;
inline constexpr uint32_t kPosInfinityDay = 0xFFFFFFFFu;
inline constexpr uint32_t kNegInfinityDay = 0u;

inline constexpr int64_t kMicrosPerSecond = 1000000;
inline constexpr int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
inline constexpr int64_t kMicrosPerHour = 60 * kMicrosPerMinute;
inline constexpr int64_t kMicrosPerDay = 24 * kMicrosPerHour;

// Day number of 1970-01-01.
inline constexpr int64_t kUnixEpochDay = 2440588;

constexpr bool IsSpecialTicks(int64_t v) {
    return v == kNotADateTimeTicks || v == kPosInfinityTicks || v == kNegInfinityTicks;
}

constexpr bool IsSpecialDay(uint32_t d) {
    return d == kNotADateDay || d == kPosInfinityDay || d == kNegInfinityDay;
}

// A special day number as the 64-bit special of the same name; an ordinary one unchanged.
constexpr int64_t DayToTicksSpecial(uint32_t d) {
    if (d == kNotADateDay) return kNotADateTimeTicks;
    if (d == kPosInfinityDay) return kPosInfinityTicks;
    if (d == kNegInfinityDay) return kNegInfinityTicks;
    return static_cast<int64_t>(d);
}

// A 64-bit special as the day-number special of the same name (only for specials).
constexpr uint32_t TicksSpecialToDay(int64_t v) {
    if (v == kPosInfinityTicks) return kPosInfinityDay;
    if (v == kNegInfinityTicks) return kNegInfinityDay;
    return kNotADateDay;
}

// Wrapping arithmetic for ordinary values: overflow is the caller's concern, never UB here.
constexpr int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

constexpr int64_t SpecialAdd(int64_t a, int64_t b) {
    if (a == kNotADateTimeTicks || b == kNotADateTimeTicks) return kNotADateTimeTicks;
    const bool a_inf = a == kPosInfinityTicks || a == kNegInfinityTicks;
    const bool b_inf = b == kPosInfinityTicks || b == kNegInfinityTicks;
    if (a_inf && b_inf) return a == b ? a : kNotADateTimeTicks;
    if (a_inf) return a;
    if (b_inf) return b;
    return WrapAdd(a, b);
}

constexpr int64_t SpecialSub(int64_t a, int64_t b) {
    if (a == kNotADateTimeTicks || b == kNotADateTimeTicks) return kNotADateTimeTicks;
    const bool a_inf = a == kPosInfinityTicks || a == kNegInfinityTicks;
    if (a_inf) return a == b ? kNotADateTimeTicks : a;
    if (b == kPosInfinityTicks) return kNegInfinityTicks;
    if (b == kNegInfinityTicks) return kPosInfinityTicks;
    return WrapSub(a, b);
}

// Negated +infinity is -infinity and the reverse; not-a-date-time stays.
constexpr int64_t SpecialNegate(int64_t v) {
    if (v == kNotADateTimeTicks) return v;
    if (v == kPosInfinityTicks) return kNegInfinityTicks;
    if (v == kNegInfinityTicks) return kPosInfinityTicks;
    return WrapSub(0, v);
}

// Comparison where not-a-date-time is unordered: it equals only itself; `<` and `>` against
// it are false, `<=` and `>=` true. The infinities are the extreme values of int64 and need
// no special case.
constexpr bool UnorderedLess(int64_t a, int64_t b) {
    if (a == kNotADateTimeTicks || b == kNotADateTimeTicks) return false;
    return a < b;
}
constexpr bool UnorderedLessEqual(int64_t a, int64_t b) {
    if (a == kNotADateTimeTicks || b == kNotADateTimeTicks) return true;
    return a <= b;
}

}  // namespace ovra::detail
