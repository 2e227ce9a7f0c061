// Reading a sorting list from a record set: one entry per row, the column name from "n",
// the flags "o" and "l" as booleans.
//
//   std::vector<ovra::dbi::ColumnSortParameters> Sorting(const ovra::RecordSet& set) {
//       std::vector<ovra::dbi::ColumnSortParameters> sorting;
//       ovra::bl::LoadUsersSortingList(set, sorting);   // appends set.Size() entries
//       return sorting;
//   }
#pragma once

#include <vector>

#include "base/records/column_sort_parameters.h"

namespace ovra {
class RecordSet;
}  // namespace ovra

namespace ovra::bl {

// Appends to `list` without clearing it. A set without "n", "o" or "l" raises the record
// set's missing-field error; a cell that does not convert raises the field's error.
void LoadUsersSortingList(const RecordSet& set, std::vector<dbi::ColumnSortParameters>& list);

}  // namespace ovra::bl
