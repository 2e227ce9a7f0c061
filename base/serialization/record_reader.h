// Records read back from record objects, in every form the record writer produces: the
// member-by-name "d" with the object-form schema of protocols up to 2, and the positional
// "d" with the array-form schema from 3, with format numbers "f" reused within one top-level
// read from 6.
//
//   void Receive(const ovra::IObjectReader& reader) {
//       ovra::Record record;
//       ovra::ReadValue(reader, record, nullptr);   // the object's own schema
//   }
//
// With a caller's format the object's "s", "k" and "f" are not read. A null object gives an
// empty target. Errors are RPCObjectParseException (logged); a record already handed to the
// target keeps what was read before the error.
#pragma once

#include <memory>

#include "base/records/record.h"
#include "base/records/record_format.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/record_format_parser.h"

namespace ovra {

void ReadValue(const IObjectReader& reader, std::unique_ptr<Record>& target,
               std::shared_ptr<const RecordFormat> format);
void ReadValue(const IObjectReader& reader, std::shared_ptr<Record>& target,
               std::shared_ptr<const RecordFormat> format);
// A null object leaves an empty Record().
void ReadValue(const IObjectReader& reader, Record& target,
               std::shared_ptr<const RecordFormat> format);

namespace detail {

// The record reader over one table of numbered formats, shared with nested objects.
void ReadRecordObject(const IObjectReader& reader, std::unique_ptr<Record>& target,
                      const std::shared_ptr<const RecordFormat>& format, RecordFormatCache& cache);

}  // namespace detail
}  // namespace ovra
