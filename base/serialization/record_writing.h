// The working parts of the record writers: the numbering of the formats of one top-level
// write, the hierarchy folding of old protocols, and the writers of schemas and values.
//
//   void Send(ovra::IObjectWriter& writer, const ovra::Record& record) {
//       ovra::detail::FormatNumbering numbering;
//       ovra::detail::WriteRecordObject(writer, record, numbering);
//   }
#pragma once

#include <boost/optional/optional.hpp>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/records/record.h"
#include "base/records/record_format.h"
#include "base/recordset/record_set.h"
#include "base/serialization/hierarchy_value.h"
#include "base/serialization/object_writer.h"

namespace ovra::detail {

// Formats met in one top-level write, by address; equal formats share a number.
struct FormatNumbering {
    long next = 0;
    std::map<const RecordFormat*, long> numbers;
    // Keeps the numbered formats alive, so that their addresses stay theirs.
    std::vector<std::shared_ptr<const RecordFormat>> formats;
};

// Below protocol 3 an identifier field N with boolean companions "N@" and "N$" is written as
// one hierarchy value; the companions are left out.
struct HierarchyHelper {
    std::vector<unsigned long> companions;
    // Identifier field index -> whether it has no node companion ("N@").
    std::map<unsigned long, bool> fields;

    bool IsCompanion(unsigned long index) const;
};

// Protocol of the writer at which "s", "d" and the hierarchy take their current forms.
constexpr int kArrayFormProtocol = 3;

HierarchyHelper BuildHierarchyHelper(const IObjectWriter& writer, const RecordFormat& format);
boost::optional<HierarchyValue> MakeHierarchyValue(const HierarchyHelper& helper,
                                                   const Record& record, unsigned long index);
void WriteHierarchyValue(IObjectWriter& writer, const HierarchyValue& value);

// "f" (from protocol 4); true when the schema must be written (always below protocol 6).
bool WriteFormatId(IObjectWriter& writer, FormatNumbering& numbering,
                   const std::shared_ptr<const RecordFormat>& format);
// "k", the key field; refuses a second key or a key that is no integer.
void WriteKeyField(IObjectWriter& writer, const RecordFormat& format);
// "s": the object form below protocol 3, else the array form.
void WriteRecordFormatObject(IObjectWriter& writer, const RecordFormat& format,
                             const HierarchyHelper& helper);
// "s" in the array form.
void WriteProcResultFormat(IObjectWriter& writer, const RecordFormat& format,
                           const HierarchyHelper& helper);
void WriteFieldTypeObject(IObjectWriter& writer, const IFldFormat& format);
void WriteFieldTypeLegacy(IObjectWriter& writer, const IFldFormat& format);
void WriteFieldDictionary(IObjectWriter& writer, const IFldFormat& format, bool translated);

void WriteRecordObject(IObjectWriter& writer, const Record& record, FormatNumbering& numbering);
// One record-set object: "f", schema, rows and key as WriteSchemaAndData orders them, then
// the metadata members.
void WriteRecordSetObject(IObjectWriter& writer, const RecordSet& set, FormatNumbering& numbering);
// A null element for no paging; a multi-root navigation as the record-set object of its
// paging records, any other as its paging record's object.
void WriteNavigationValue(IObjectWriter& writer, const dbi::Navigation& navigation,
                          FormatNumbering& numbering);
void WriteFieldValue(IObjectWriter& writer, const IField& field, FormatNumbering& numbering,
                     const RecordFormat* recordFormat);
void WriteScalarFieldValue(IObjectWriter& writer, const IField& field, FieldType type,
                           const IFldFormat* fieldFormat, const RecordFormat* recordFormat);

// Whether the schema goes after "d" ("Ядро.Сервер приложений.ОбратныйПорядокСериализацииЗаписей").
bool SchemaAfterData();
// "f", the schema `writeSchema` writes, the data `writeData` writes and "k" of a record or
// record-set object, in the order the protocol and SchemaAfterData give; from protocol 6 "f"
// leads and a format numbered earlier in this write goes without its schema.
void WriteSchemaAndData(IObjectWriter& writer, FormatNumbering& numbering,
                        const std::shared_ptr<const RecordFormat>& format,
                        const std::function<void()>& writeSchema,
                        const std::function<void()>& writeData);

}  // namespace ovra::detail
