// The user's sorting of a list in the object format: a record-set object with the columns
// "n" (the column name), "o" and "l" (the two flags as booleans), one row per entry.
//
//   using Sorting = std::vector<ovra::dbi::ColumnSortParameters>;
//   void Send(ovra::IObjectWriter& writer, const Sorting& list) {
//       ovra::Serialization<Sorting>::Write(writer, list);
//   }
//
// An empty list is null.
#pragma once

#include <memory>
#include <vector>

#include "base/records/column_sort_parameters.h"
#include "base/recordset/record_set.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/record_writing.h"
#include "base/serialization/serialization.h"

namespace ovra {

template <>
struct Serialization<std::vector<dbi::ColumnSortParameters>> {
    static void Write(IObjectWriter& writer, const std::vector<dbi::ColumnSortParameters>& list);
    // Null empties the list; an object replaces it. Another value throws
    // ovra::Exception "Параметр "Сортировка" не является объектом!" (logged).
    static void Read(const IObjectReader& reader, std::vector<dbi::ColumnSortParameters>& list);
};

namespace bl {

// False for null (the pointer untouched); true once an object was read into the pointer.
// Another value throws as Serialization<...>::Read does.
bool ReadUsersSortingList(const IObjectReader& reader, std::shared_ptr<RecordSet>& list);

}  // namespace bl

namespace detail {

// The list as a record-set object within an enclosing write's numbering.
void WriteSortingList(IObjectWriter& writer, const std::vector<dbi::ColumnSortParameters>& list,
                      FormatNumbering& numbering);

}  // namespace detail
}  // namespace ovra
