// The option bits of a field format as serialized record formats carry them, and the protocol
// from which a record set's formats are written once and named by their number afterwards.
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra::detail {

inline constexpr int kKeyBit = 2;
inline constexpr int kHierarchyNodeBit = 3;
inline constexpr int kHierarchyWithoutNodeBit = 7;
inline constexpr int kLongTextBit = 12;
inline constexpr int kWithoutZoneBit = 13;
inline constexpr int kMoneyAsTextBit = 14;

inline constexpr int kSchemaOnceProtocol = 6;

}  // namespace ovra::detail
