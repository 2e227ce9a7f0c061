// Readers of the rows ("d") of a record-set object: each row an array of values in the order
// of the set's fields.
//
//   void ReadRows(const ovra::IObjectReader& reader, ovra::RecordSet& set) {
//       ovra::RecordFormatCache cache;
//       ovra::detail::DataBlock block{set, set.Format(), cache};
//       ovra::detail::ReadDataBlock(block, *reader[L"d"]);
//   }
//
// ReadDataBlock serves a set whose format the caller gave; ReadDataRowDirect a set whose
// format came from the object itself, converting each value by its kind and the field's type
// (including the old peers' hierarchy array, spread over the identifier and its "@"/"$"
// companions). Rows already read stay in the set when a later one fails.
#pragma once

#include <memory>
#include <string>

#include "base/recordset/record_set.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/record_format_parser.h"

namespace ovra::detail {

struct DataBlock {
    RecordSet& set;
    std::shared_ptr<const RecordFormat> format;
    RecordFormatCache& cache;
};

// "d" must be an array ("Блок данных должен быть массивом"); one row per item.
void ReadDataBlock(DataBlock& block, const IObjectReader& data);
// Appends a row, then refuses an item that is no array ("Запись выборки должна быть
// массивом"), leaving the empty row in place; values go through ReadRecordDataElement.
void ReadDataRow(DataBlock& block, const IObjectReader& row);
// Refuses an item that is no array before any row is appended; values are converted by kind
// and field type.
void ReadDataRowDirect(DataBlock& block, const IObjectReader& row);
// Stores one value into the row's field at `index` and advances it (past the companions of a
// hierarchy value too). A value beyond the last field throws the format's index error.
void ReadDataRowValue(DataBlock& block, Record& row, unsigned long& index,
                      const IObjectReader& value);

// "Поле "<name>" типа "<type>" должно быть объектом." as ovra::Exception (logged).
[[noreturn]] void ThrowFieldMustBeObject(const std::wstring& fieldName, FieldType type);

}  // namespace ovra::detail
