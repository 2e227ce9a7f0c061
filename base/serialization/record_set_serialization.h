// The record-set object of the object format: ovra::Serialization<ovra::RecordSet>, the rows
// of any cursor, and the readers of both.
//
//   void Send(ovra::IObjectWriter& writer, const ovra::RecordSet& set) {
//       ovra::Serialization<ovra::RecordSet>::Write(writer, set);
//       // {"f": 0, "d": [[...], ...], "k": "Код", "s": [...], "n": 25, "_type": "recordset"}
//   }
//
//   void Receive(const ovra::IObjectReader& reader) {
//       ovra::RecordSet back;
//       ovra::ReadValue(reader, back, nullptr);   // the object's own schema
//   }
//
// "d" is an array of rows, each an array of values in field order, at every protocol; "s" is
// always the array form. The metadata of the set follows the rows: its navigation result as
// "n" and its remaining items as the record "m", a path as the cursor object "p" and an
// outcome as the record "r"; rows write nested records and record sets as their objects, and
// all of these are read back.
#pragma once

#include <boost/optional/optional.hpp>
#include <memory>

#include "base/records/cursor.h"
#include "base/recordset/record_set.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/record_format_parser.h"
#include "base/serialization/serialization.h"

namespace ovra {

template <>
struct Serialization<RecordSet> {
    static void Write(IObjectWriter& writer, const RecordSet& set);
};

template <>
struct Serialization<std::shared_ptr<ICursor>> {
    // A null element for an empty pointer, else a record-set object of all rows.
    static void Write(IObjectWriter& writer, std::shared_ptr<ICursor> cursor);
    // A null object leaves the target as it was; otherwise it becomes a cursor over the set
    // read.
    static void Read(const IObjectReader& reader, std::shared_ptr<ICursor>& cursor);
};

// The members of a cursor object, into an object the caller has open: the first `count` rows
// (the last ones when `last`), every row when `count` is 0. A null cursor writes a null
// element. The caller's cursor keeps its position.
void WriteCursor(IObjectWriter& writer, const ICursor* cursor, unsigned long count, bool last);

// A null object leaves the optional empty. With a format given, only "d" is read, against that
// format, and the set has no key column.
void ReadValue(const IObjectReader& reader, boost::optional<RecordSet>& target,
               std::shared_ptr<const RecordFormat> format);
// A null object throws "Неверный тип аргумента (передан NULL, ожидался набор записей)".
void ReadValue(const IObjectReader& reader, RecordSet& target,
               std::shared_ptr<const RecordFormat> format);
// A null object leaves an empty pointer.
void ReadValue(const IObjectReader& reader, std::shared_ptr<RecordSet>& target,
               std::shared_ptr<const RecordFormat> format);
void ReadValue(const IObjectReader& reader, std::unique_ptr<RecordSet>& target,
               std::shared_ptr<const RecordFormat> format);

namespace detail {

// The record-set reader over one table of numbered formats, shared with nested objects.
void ReadRecordSetObject(const IObjectReader& reader, boost::optional<RecordSet>& target,
                         const std::shared_ptr<const RecordFormat>& format,
                         RecordFormatCache& cache);

}  // namespace detail
}  // namespace ovra
