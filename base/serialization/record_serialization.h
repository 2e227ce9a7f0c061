// The record object of the object format: ovra::Serialization<ovra::Record> and the schema
// of a record format alone.
//
//   void Send(ovra::IObjectWriter& writer, const ovra::Record& record) {
//       ovra::Serialization<ovra::Record>::Write(writer, record);
//       // {"f": 0, "d": [...], "k": "Код", "s": [...], "_type": "record"} at protocol 6
//   }
//
// The members and their order follow the writer's protocol: "d" is an object keyed by field
// name up to protocol 2 and an array from 3; "f" (the format number) appears from 4 and
// comes first from 6, where a format already numbered in the same write is sent without
// its schema "s". Below protocol 3 an identifier field with its "@"/"$" companions travels as
// one hierarchy value. A sorting-list field travels as a record-set object; nested record,
// record-set and navigation fields travel as record, record-set and navigation objects and
// are read back from them (record_reader.h). A field type with no value form is refused with
// RPCTypeSystemException "Неподдерживаемый формат поля".
#pragma once

#include "base/records/record.h"
#include "base/records/record_format.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"

namespace ovra {

template <>
struct Serialization<Record> {
    static void Write(IObjectWriter& writer, const Record& record);
};

template <>
struct Serialization<RecordFormat> {
    // Only the member "s", into an object the caller has open.
    static void Write(IObjectWriter& writer, const RecordFormat& format);
};

}  // namespace ovra
