// The stable sort of a record set's rows, worked out on plain row pointers so a comparator
// that throws leaves the rows themselves untouched.
//
//   void SortByCode(std::vector<const ovra::Record*>& order) {   // the rows as they stand
//       ovra::detail::SortRowOrder(order, [](const ovra::Record& a, const ovra::Record& b) {
//           return a[L"Код"].ToLong() < b[L"Код"].ToLong();
//       });                                           // stable; equal rows keep their order
//   }
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "base/records/record.h"

namespace ovra::detail {

// How many rows ahead a pass over rows in order (a run being merged, the rows after a sort)
// asks the cache for: the rows lie anywhere on the heap.
inline constexpr std::size_t kRowsAhead = 4;

// Asks the cache for the memory a row is built of before a comparator reads it: a row's
// record, its storage and its values are allocated together, so they lie in one short span.
inline void PrefetchRow(const Record* row) {
    constexpr std::size_t kRowSpan = 512;
    const char* start = reinterpret_cast<const char*>(row);
    for (std::size_t offset = 0; offset < kRowSpan; offset += 64)
        __builtin_prefetch(start + offset);
}

// Sorts `order` by `less` ("less than"), stably. Reads only inside `order` whatever the
// comparator answers, so one that contradicts itself cannot lead it past the ends; what
// such a comparator leaves is some permutation of the rows. Propagates the comparator's
// exceptions with `order` in an unspecified permutation.
void SortRowOrder(std::vector<const Record*>& order,
                  const std::function<bool(const Record&, const Record&)>& less);

}  // namespace ovra::detail
