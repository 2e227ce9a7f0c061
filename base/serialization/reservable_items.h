// How much room a reader may make for a container's items up front. A reader's count comes
// from its input, and an input may claim far more items than it carries: room beyond a small
// bound is made only as items actually arrive.
//
//   void Read(const ovra::IObjectReader& reader, std::vector<long>& array) {
//       array.reserve(ovra::detail::ReservableItems(reader));
//   }
#pragma once

#include <algorithm>

#include "base/serialization/object_reader.h"

namespace ovra::detail {

constexpr unsigned long kMaxReservedItems = 4096;

inline unsigned long ReservableItems(const IObjectReader& reader) {
    return std::min(reader.NumberOfChildItems(), kMaxReservedItems);
}

}  // namespace ovra::detail
